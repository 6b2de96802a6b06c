#pragma once
// What the tests of archives other than zip share: a temporary folder for
// each test row, where outside tools make the archives, and the helpers
// that look at what the library made of them.

#include "LibraryRun.h"

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>

// Mixed into a test class (after QObject): the folder of the row under way.
class ScratchFolder {
protected:
    // A new, empty folder in place of the last row's; false if none could
    // be made.
    bool renewScratch()
    {
        m_scratch = std::make_unique<QTemporaryDir>();
        return m_scratch->isValid();
    }
    QString path(const QString &name) const { return m_scratch->filePath(name); }
    QString root() const { return m_scratch->path(); }

private:
    std::unique_ptr<QTemporaryDir> m_scratch;
};

// The first of tools not found on the PATH, or "" when all are there.
inline QString missingTool(std::initializer_list<const char *> tools)
{
    for (const char *tool : tools)
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    return QString();
}

// Skips the test when one of the named tools is not installed.
#define QF_REQUIRE_TOOLS(...)                                                          \
    if (const QString missing_ = missingTool({__VA_ARGS__}); !missing_.isEmpty())      \
    QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/deps.sh)").arg(missing_)))

// Runs a shell command in dir; false, its errors shown, when it fails.
inline bool shell(const QString &dir, const QString &command)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning().noquote() << command << p.readAllStandardError();
        return false;
    }
    return true;
}

// size bytes of noise, the same for the same seed: data no compression
// shrinks.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// "path:size" for every file below root.
inline QStringList filesWithSizes(const QString &root)
{
    QStringList out;
    for (const QString &f : testfiles::filesBelow(root))
        out << f + QLatin1Char(':') + QString::number(QFileInfo(root + QLatin1Char('/') + f).size());
    return out;
}

inline const RecordedOutcome *firstOutcome(const LibraryRun &run, int kind)
{
    for (const RecordedOutcome &o : run.outcomes)
        if (o.value.kind == kind)
            return &o;
    return nullptr;
}

// What a run said, for a failing comparison's message.
inline QByteArray said(const LibraryRun &run)
{
    QByteArray text;
    for (const RecordedOutcome &o : run.outcomes)
        text += QByteArray::number(o.value.kind) + " " + o.name + " " + o.detail + "; ";
    return text + run.prints.join(QLatin1String(" | ")).toUtf8();
}
