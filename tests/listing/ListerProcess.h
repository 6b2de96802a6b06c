#pragma once
// Runs the built quillfern-list as a separate program, the way a script
// does: no display, its own scratch parent on tmpfs unless told otherwise.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

struct ListerResult {
    int exitCode = -1;  // -1: did not finish normally
    QStringList lines;  // stdout, one entry per line
    QString err;
};

inline QString listerProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quillfern-list");
}

inline ListerResult runLister(const QStringList &args, const QString &temp = QString())
{
    QTemporaryDir scratchParent(QStringLiteral("/dev/shm/qf-cli-XXXXXX"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp.isEmpty() ? scratchParent.path() : temp);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(listerProgram(), args);
    ListerResult r;
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    if (!r.lines.isEmpty() && r.lines.last().isEmpty())
        r.lines.removeLast();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
