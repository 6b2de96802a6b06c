// Archives libarchive reads (tar.gz, tar.xz, cpio, 7z), read along on a
// worker while the extraction takes their entries, extract exactly as on
// one thread: whole or damaged, stored, tested or storing nothing, and
// stopped by the caller part way. The library is compiled in, so the test
// can turn reading along off and count what it gave.

#include "LibraryRun.h"
#include "ZipBuilder.h"
#include "lib/OtherEntries.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool shell(const QString &dir, const QString &command)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Everything an extraction gave: result, outcomes, messages, files' contents.
QStringList extraction(const QString &archive, const QString &target, int mode, int stopAt)
{
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    run.options.StoreNothing = mode == 0 ? 1 : 0;
    run.options.TestOnly = mode == 2 ? 1 : 0;
    run.stopAtService = stopAt;
    QStringList out{QString::number(run.extract(archive, target))};
    for (const RecordedOutcome &o : run.outcomes)
        out << QStringLiteral("%1 %2 %3 %4 %5").arg(o.value.kind).arg(o.value.index).arg(QString::fromUtf8(o.name))
                   .arg(o.value.number).arg(QString::fromUtf8(o.detail));
    for (const QString &line : run.prints)
        out << QString(line).replace(target, QStringLiteral("T"));
    for (const QString &f : testfiles::filesBelow(target))
        out << f + QLatin1Char(':')
                   + QCryptographicHash::hash(testfiles::readAll(target + QLatin1Char('/') + f), QCryptographicHash::Md5)
                         .toHex();
    return out;
}

} // namespace

class TestReadAlong : public QObject {
    Q_OBJECT

private slots:
    void otherFormatsAsOnOneThread_data();
    void otherFormatsAsOnOneThread();
};

void TestReadAlong::otherFormatsAsOnOneThread_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from the folder src
    QTest::addColumn<int>("mode");         // 0 store nothing, 1 store, 2 test
    QTest::addColumn<int>("stopAt");       // the entry the caller stops at, -1: none
    QTest::addColumn<bool>("damaged");     // a byte in the middle flipped
    const QString tgz = QStringLiteral("bsdtar -czf a -C src .");
    const QString txz = QStringLiteral("bsdtar -cJf a -C src .");
    const QString cpio = QStringLiteral("bsdtar --format newc -cf a -C src .");
    const QString sevenZip = QStringLiteral("cd src && 7zz a -bd -snl -mx0 ../a.7z . >/dev/null && mv ../a.7z ../a");
    QTest::newRow("tar.gz, nothing stored") << tgz << 0 << -1 << false;
    QTest::newRow("tar.gz, stored") << tgz << 1 << -1 << false;
    QTest::newRow("tar.gz, stopped") << tgz << 1 << 25 << false;
    QTest::newRow("tar.gz, damaged") << tgz << 0 << -1 << true;
    QTest::newRow("tar.xz, tested") << txz << 2 << -1 << false;
    QTest::newRow("tar.xz, damaged") << txz << 1 << -1 << true;
    QTest::newRow("cpio, stored") << cpio << 1 << -1 << false;
    QTest::newRow("7z, damaged") << sevenZip << 0 << -1 << true;
    QTest::newRow("7z, stopped") << sevenZip << 0 << 30 << false;
}

void TestReadAlong::otherFormatsAsOnOneThread()
{
    QFETCH(QString, command);
    QFETCH(int, mode);
    QFETCH(int, stopAt);
    QFETCH(bool, damaged);
    for (const char *tool : {"bsdtar", "7zz", "xz"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/deps.sh)").arg(QLatin1String(tool))));
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_readalong_XXXXXX"));
    // Folders, small files, large ones that fill a few blocks, an empty
    // one, a symbolic and a hard link.
    for (int i = 0; i < 60; ++i) {
        const QString name = dir.filePath(QStringLiteral("src/d%1/f%2").arg(i % 4).arg(i));
        QDir().mkpath(QFileInfo(name).path());
        QByteArray data = QByteArray::number(i).repeated(i * 3);
        if (i % 9 == 4) {
            data.resize(300000);
            QRandomGenerator(quint32(i)).fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
        }
        QVERIFY(writeFile(name, data));
    }
    QVERIFY(QFile::link(QStringLiteral("d0/f0"), dir.filePath(QStringLiteral("src/link"))));
    QVERIFY(shell(dir.path(), QStringLiteral("ln src/d1/f1 src/hard")));
    QVERIFY(shell(dir.path(), command));
    const QString archive = dir.filePath(QStringLiteral("a"));
    if (damaged) {
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
        QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
    }

    OtherEntries::allowReadingAlong(false);
    const QStringList alone = extraction(archive, dir.filePath(QStringLiteral("t1")), mode, stopAt);
    OtherEntries::allowReadingAlong(true);
    const uint64_t taken = OtherEntries::takenFromReadingAlong();
    const QStringList along = extraction(archive, dir.filePath(QStringLiteral("t2")), mode, stopAt);
    QVERIFY(OtherEntries::takenFromReadingAlong() > taken);
    QCOMPARE(along, alone);
    QVERIFY(alone.size() > 20);
}

QTEST_GUILESS_MAIN(TestReadAlong)
#include "tst_readalong.moc"
