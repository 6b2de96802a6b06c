// An archive read and checked ahead (while the one before it is extracted)
// gives its extraction exactly what reading it there gives: the same files,
// sizes, messages and result, on built archives and on the public corpus;
// and nothing read ahead is used for a file that changed since.
// The library is compiled in, so the test can wait for the reading ahead.

#include "LibraryRun.h"
#include "TestFiles.h"
#include "ZipBuilder.h"
#include "lib/CheckAhead.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

using testfiles::readAll;

struct Extracted {
    int rc = 0;
    QStringList said;
    QStringList files;
    QList<qint64> sizes;
};

enum class Ahead { No, Hinted };

Extracted storeNothing(const QString &zip, const QString &target, Ahead ahead)
{
    if (ahead == Ahead::Hinted) {
        Wiz_CheckAhead(QFile::encodeName(zip).constData());
        checkahead::waitUntilIdle();
    }
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    run.options.StoreNothing = 1;
    Extracted out;
    out.rc = run.extract(zip, target + QLatin1Char('/'));
    for (const QString &line : run.prints)
        out.said << QString(line).replace(target, QStringLiteral("T"));
    out.files = filesBelow(target);
    for (const QString &f : out.files)
        out.sizes << QFileInfo(target + QLatin1Char('/') + f).size();
    return out;
}

// Small and large entries, stored and deflated, five with a wrong CRC and
// three with a wrong length, a name given twice.
QByteArray mixedArchive()
{
    QVector<RawEntry> entries;
    for (int i = 0; i < 120; ++i) {
        QByteArray data = QByteArray::number(i).repeated(20);
        if (i % 7 == 0) {
            QRandomGenerator random{quint32(i)};
            data.resize(70000);
            for (char &c : data)
                c = char(random.generate());
        }
        RawEntry e = i % 2 ? deflatedEntry("d" + QByteArray::number(i % 5) + "/f" + QByteArray::number(i), data)
                           : storedEntry("s" + QByteArray::number(i), data);
        if (i % 25 == 3)
            e.crc ^= 1;
        if (i % 50 == 11)
            e.size = data.size() + 1;  // deflated: it makes one byte too few
        entries << e;
    }
    entries << storedEntry("s2", "again");
    return rawZip(entries);
}

void compareRuns(const Extracted &ahead, const Extracted &plain)
{
    QCOMPARE(ahead.rc, plain.rc);
    QCOMPARE(ahead.said, plain.said);
    QCOMPARE(ahead.files, plain.files);
    QCOMPARE(ahead.sizes, plain.sizes);
}

} // namespace

class TestCheckAhead : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Wiz_CheckAhead(nullptr); }
    void sameRunWhenReadAhead();
    void corpusArchiveReadAhead_data();
    void corpusArchiveReadAhead();
    void changedFileIsReadAgain();
    void onlyForStoringNothing();
    void notARegularFile();
};

void TestCheckAhead::sameRunWhenReadAhead()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_ahead_XXXXXX"));
    const QString zip = dir.filePath(QStringLiteral("mixed.zip"));
    QVERIFY(writeFile(zip, mixedArchive()));
    const Extracted plain = storeNothing(zip, dir.filePath(QStringLiteral("p")), Ahead::No);
    const uint64_t served = checkahead::resultsServed();
    const Extracted ahead = storeNothing(zip, dir.filePath(QStringLiteral("a")), Ahead::Hinted);
    compareRuns(ahead, plain);
    QCOMPARE(plain.rc, int(UZ_ERR));
    QCOMPARE(plain.said.filter(QStringLiteral("file not kept")).size(), 8);
    // Every entry's check came from the reading ahead.
    QCOMPARE(checkahead::resultsServed() - served, uint64_t(121));
}

void TestCheckAhead::corpusArchiveReadAhead_data()
{
    QTest::addColumn<QString>("archive");
    QF_CORPUS_PATH(folder, QStringLiteral("public"));
    QDirIterator it(folder, {QStringLiteral("*.zip")}, QDir::Files);
    int found = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        QTest::newRow(qPrintable(QFileInfo(path).fileName())) << path;
        ++found;
    }
    QVERIFY(found > 50);
}

void TestCheckAhead::corpusArchiveReadAhead()
{
    QFETCH(QString, archive);
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_ahead_XXXXXX"));
    const Extracted plain = storeNothing(archive, dir.filePath(QStringLiteral("p")), Ahead::No);
    const Extracted ahead = storeNothing(archive, dir.filePath(QStringLiteral("a")), Ahead::Hinted);
    compareRuns(ahead, plain);
}

// The same directory, the same size, other data: the file is not the one
// that was read, so its entries are read again and the damage is found.
void TestCheckAhead::changedFileIsReadAgain()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_ahead_XXXXXX"));
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    QByteArray bytes = rawZip({storedEntry("a.txt", "hello, world")});
    QVERIFY(writeFile(zip, bytes));
    Wiz_CheckAhead(QFile::encodeName(zip).constData());
    checkahead::waitUntilIdle();
    const qsizetype at = bytes.indexOf("hello");
    QVERIFY(at > 0);
    bytes[at] = 'j';
    QVERIFY(writeFile(zip, bytes));
    const uint64_t served = checkahead::resultsServed();
    const Extracted run = storeNothing(zip, dir.filePath(QStringLiteral("t")), Ahead::No);
    QCOMPARE(checkahead::resultsServed(), served);
    QCOMPARE(run.rc, int(UZ_ERR));
    QVERIFY(run.files.isEmpty());
    QCOMPARE(run.said.filter(QStringLiteral("file not kept")).size(), 1);
}

// Real extraction writes what it reads itself.
void TestCheckAhead::onlyForStoringNothing()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_ahead_XXXXXX"));
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(writeFile(zip, rawZip({deflatedEntry("a.txt", QByteArray("text ").repeated(100))})));
    Wiz_CheckAhead(QFile::encodeName(zip).constData());
    checkahead::waitUntilIdle();
    const uint64_t served = checkahead::resultsServed();
    LibraryRun run;
    QCOMPARE(run.extract(zip, dir.filePath(QStringLiteral("t/"))), int(UZ_OK));
    QCOMPARE(checkahead::resultsServed(), served);
    QCOMPARE(readAll(dir.filePath(QStringLiteral("t/a.txt"))), QByteArray("text ").repeated(100));
}

// A FIFO, a folder and a missing file are hinted and given up at once.
void TestCheckAhead::notARegularFile()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_ahead_XXXXXX"));
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo.zip")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    for (const QByteArray &path : {fifo, QFile::encodeName(dir.path()), QByteArray("/nonexistent/x.zip")}) {
        Wiz_CheckAhead(path.constData());
        checkahead::waitUntilIdle();
    }
    const Extracted run = storeNothing(QString::fromLocal8Bit(fifo), dir.filePath(QStringLiteral("t")), Ahead::No);
    QCOMPARE(run.rc, int(UZ_NOZIP));
}

QTEST_GUILESS_MAIN(TestCheckAhead)
#include "tst_checkahead.moc"
