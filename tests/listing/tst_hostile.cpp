// Archives built to break the extraction, the walk or the scratch folder,
// each run through the command-line lister (the real listing). Every run
// must end normally, in time, with its scratch folder gone and nothing
// written beside it.

#include "LibraryRun.h"
#include "ScratchFolder.h"
#include "TreeWalk.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// A name of ASCII and control bytes as the lister prints it: libzip keeps
// it when only tab, LF and CR are below 0x20, else reads it as CP437, whose
// pictures stand for 0x01 to 0x1F and 0x7F; what control characters remain
// are printed as \xNN.
QString asLibzipReadsIt(const QByteArray &name)
{
    static const QString pictures = QStringLiteral(
        "\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
        "\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191"
        "\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC");
    const bool cp437 = std::any_of(name.begin(), name.end(), [](char c) {
        return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    QString out;
    for (char c : name) {
        const uchar u = uchar(c);
        if (cp437 && u >= 1 && u < 0x20)
            out += pictures.at(u - 1);
        else if (cp437 && u == 0x7F)
            out += QChar(0x2302);
        else if (u < 0x20 || u == 0x7F)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += QLatin1Char(c);
    }
    return out;
}

struct Listed {
    bool finished = false;
    int exitCode = -1;
    QStringList rows;
    QString err;
    QStringList leftInTemp;  // what the run left beside the sentinel
    qint64 ms = 0;
};

} // namespace

Q_DECLARE_METATYPE(RawEntry)

class TestHostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void lister_data();
    void lister();
    void bothModes_data() { lister_data(); }
    void bothModes();
    void twoHundredThousandEntries();

private:
    Listed list(const QString &archive);
    QString m_program;
};

void TestHostile::initTestCase()
{
    m_program = QCoreApplication::applicationDirPath() + "/quillfern-list";
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
}

Listed TestHostile::list(const QString &archive)
{
    QTemporaryDir temp("/dev/shm/qf-hostile-temp-XXXXXX");
    // A sentinel beside the scratch folder: it must stay empty.
    QDir(temp.path()).mkdir("sentinel");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TEMP", temp.path());
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    p.start(m_program, {archive});
    Listed r;
    // Generous: a hang is a failure, not a slow run.
    r.finished = p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit;
    r.ms = clock.elapsed();
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.rows = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    QDirIterator it(temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(temp.path().size() + 1);
        if (path != "sentinel")
            r.leftInTemp << path.left(200);
    }
    // A tree too deep for QTemporaryDir; coreutils rm gets through any depth.
    if (QFileInfo::exists(temp.filePath("tempUnzip")))
        QProcess::execute("rm", {"-rf", "--", temp.filePath("tempUnzip")});
    return r;
}

namespace {

// Paths and names longer than the file system takes.
void addLongPathRows()
{
    // 20,000 folder levels: 40,000 bytes of path, far beyond what the OS
    // opens by one path (4,096). The sound outcome is no row and no crash.
    QByteArray deep;
    for (int i = 0; i < 20000; ++i)
        deep += "d/";
    QTest::newRow("20000 levels, one file") << QVector<RawEntry>{storedEntry(deep + "deep.txt", "deep"), storedEntry("top.txt", "top")}
                                           << QStringList{"/top.txt"} << "1 entry could not be written";
    // 1,500 levels (3,000 bytes) still fit one path: listed and removed.
    QByteArray fits;
    for (int i = 0; i < 1500; ++i)
        fits += "d/";
    QTest::newRow("1500 levels, one file") << QVector<RawEntry>{storedEntry(fits + "deep.txt", "deep")}
                                          << QStringList{"/" + QString::fromLatin1(fits) + "deep.txt"} << "";
    // A name of 65,535 bytes: one component is longer than any file system
    // takes (255), so it is refused; the next entry is still listed.
    QTest::newRow("65535-byte name") << QVector<RawEntry>{storedEntry(QByteArray(65535, 'n'), "long"), storedEntry("after.txt", "a")}
                                     << QStringList{"/after.txt"} << "1 entry could not be written";
    // 65,535 bytes made of 254-byte components: each is a legal name,
    // the whole is too long for one path.
    QByteArray name;
    while (name.size() + 255 <= 65535 - 4)
        name += QByteArray(254, 'p') + '/';
    name += "f.tx";
    name = name.leftJustified(65535, 'x');
    QTest::newRow("65535-byte path") << QVector<RawEntry>{storedEntry(name, "long"), storedEntry("after.txt", "a")}
                                     << QStringList{"/after.txt"} << "1 entry could not be written";
}

// Names no file could be given as they stand.
void addStrangeNameRows()
{
    // Without the UTF-8 flag libzip reads such names as CP437 (0x01 is a
    // smiley) unless only tab, LF and CR stand out; either way the lister
    // must keep one row per line.
    QVector<RawEntry> entries;
    QStringList rows;
    QByteArray all;
    for (int c = 1; c < 0x20; ++c) {
        entries << storedEntry("c" + QByteArray(1, char(c)) + ".txt", "x");
        all += char(c);
    }
    entries << storedEntry("del\x7f.txt", "x") << storedEntry("all" + all + "\x7f", "x");
    for (RawEntry &e : entries) {
        e.flags = 0;
        rows << "/" + asLibzipReadsIt(e.name);
    }
    QTest::newRow("every control character") << entries << rows << "";
    // With the flag the names are UTF-8, control characters and all
    // (libzip alone would refuse the whole archive): each lists, with
    // its control characters written as \xNN.
    QStringList flagged;
    for (RawEntry &e : entries) {
        e.flags = 0x0800;
        QString row = "/";
        for (char c : e.name)
            row += uchar(c) < 0x20 || c == 0x7F ? QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'))
                                              : QString(QLatin1Char(c));
        flagged << row;
    }
    QTest::newRow("every control character, flagged UTF-8") << entries << flagged << "";
    QTest::newRow("entries named \"\", \".\" and \"/\"")
        << QVector<RawEntry>{storedEntry("", "empty"), storedEntry(".", "dot"), storedEntry("/", "slash"),
                             storedEntry("./", QByteArray()), storedEntry("//", "x"), storedEntry("ok.txt", "ok")}
        << QStringList{"/ok.txt"} << "unsafe name";
}

// Entries that claim far more than they hold, or inflate without end.
void addLyingSizeRows()
{
    // Claims 4 GiB, holds five bytes: stored, they are what is listed;
    // deflated, the entry fails its CRC and is not kept.
    RawEntry liar = storedEntry("huge.bin", "small");
    liar.size = qint64(1) << 32;
    liar.zip64 = true;
    RawEntry deflated = liar;
    deflated.name = "huge-deflated.bin";
    deflated.method = 8;
    deflated.data = deflatedZeros(5);
    deflated.crc = crcOfZeros(qint64(1) << 32);
    QTest::newRow("4 GiB claimed, a few bytes held")
        << QVector<RawEntry>{liar, deflated, storedEntry("ok.txt", "ok")}
        << QStringList{"/huge.bin", "/ok.txt"}  // the five stored bytes
        << "1 entry failed its CRC or length check";

    const RawEntry bomb = zeroBomb();
    // Compressed data that is nothing but zero bytes.
    RawEntry nulls;
    nulls.name = "nulls.bin";
    nulls.method = 8;
    nulls.data = QByteArray(1 << 20, '\0');
    nulls.size = 1000;
    QTest::newRow("endless zeros") << QVector<RawEntry>{bomb, nulls, storedEntry("ok.txt", "ok")}
                                   << QStringList{"/ok.txt"} << "2 entries failed their CRC or length check";
}

} // namespace

void TestHostile::lister_data()
{
    QTest::addColumn<QVector<RawEntry>>("entries");
    QTest::addColumn<QStringList>("expected");  // rows after the archive's path
    // What the lister says was left out (a part of its line); empty: nothing.
    QTest::addColumn<QString>("leftOut");

    addLongPathRows();
    addStrangeNameRows();
    addLyingSizeRows();
}

void TestHostile::lister()
{
    QFETCH(QVector<RawEntry>, entries);
    QFETCH(QStringList, expected);
    QFETCH(QString, leftOut);
    QTemporaryDir dir("/dev/shm/qf-hostile-XXXXXX");
    const QString archive = dir.filePath("hostile.zip");
    QVERIFY(testfiles::writeFile(archive, rawZip(entries)));

    // QF_HOSTILE_KEEP=folder keeps a copy of each archive for a closer look.
    if (qEnvironmentVariableIsSet("QF_HOSTILE_KEEP"))
        QFile::copy(archive, qEnvironmentVariable("QF_HOSTILE_KEEP") + "/" + QTest::currentDataTag() + ".zip");
    const Listed r = list(archive);
    qInfo("%s: %lld ms", QTest::currentDataTag(), r.ms);
    QVERIFY2(r.finished, "the lister crashed or did not finish");
    // Whatever could not be listed is said, and only then.
    const QString said = "quillfern-list: " + archive + ": ";
    if (leftOut.isEmpty()) {
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(!r.err.contains(said), qPrintable(r.err.left(2000)));
    } else {
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(said) && r.err.contains(leftOut), qPrintable(r.err.left(2000)));
    }
    // unzip32 creates folders below one another by descriptor, so a tree
    // can get deeper than any path can name; the scratch folder must still
    // be gone afterwards.
    QVERIFY2(r.leftInTemp.isEmpty(), qPrintable(r.leftInTemp.mid(0, 5).join('\n')));
    QStringList rows;
    for (const QString &row : r.rows) {
        QVERIFY2(row.startsWith(archive), qPrintable(row));
        rows << row.mid(archive.size());
    }
    rows.sort();
    expected.sort();
    if (rows != expected)
        qWarning("lister said: %s", qPrintable(r.err.left(2000)));
    QCOMPARE(rows, expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"hostile.zip"});
}

// The lister stores nothing. The same archives extracted by the library
// both ways, storing their bytes and storing nothing, give the same result,
// the same messages and the same files, at the same sizes and times.
void TestHostile::bothModes()
{
    QFETCH(QVector<RawEntry>, entries);
    QTemporaryDir dir("/dev/shm/qf-hostile-XXXXXX");
    const QString archive = dir.filePath("hostile.zip");
    QVERIFY(testfiles::writeFile(archive, rawZip(entries)));
    int rc[2];
    QStringList said[2], files[2];
    for (int mode = 0; mode < 2; ++mode) {
        const QString target = dir.filePath(QStringLiteral("t%1").arg(mode));
        const ListingLikeRun run = extractAsListing(archive, target, mode == 1);
        rc[mode] = run.rc;
        said[mode] = run.said;
        ListExtractedFiles(target, QString(), [&](const FoundFile &f) {
            files[mode] << QStringLiteral("%1 %2 %3").arg(f.inner).arg(f.size).arg(f.modified);
        });
        files[mode].sort();
        removeFolderTree(target);  // any depth
    }
    QCOMPARE(rc[1], rc[0]);
    QCOMPARE(said[1], said[0]);
    QCOMPARE(files[1], files[0]);
}

void TestHostile::twoHundredThousandEntries()
{
    // Tiny stored entries in 200 folders of 1,000; the count needs zip64.
    QVector<RawEntry> entries;
    QStringList expected;
    entries.reserve(200000);
    for (int i = 0; i < 200000; ++i) {
        const QByteArray name = QStringLiteral("f%1/e%2").arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0')).toLatin1();
        entries << storedEntry(name, QByteArray(1, char('a' + i % 26)));
        expected << "/" + QString::fromLatin1(name);
    }
    QTemporaryDir dir("/dev/shm/qf-hostile-XXXXXX");
    const QString archive = dir.filePath("many.zip");
    QFile f(archive);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(rawZip(entries));
    f.close();

    const Listed r = list(archive);
    qInfo("200,000 entries: %lld ms", r.ms);
    QVERIFY2(r.finished, "the lister crashed or did not finish");
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.leftInTemp.isEmpty(), qPrintable(r.leftInTemp.mid(0, 5).join('\n')));
    QCOMPARE(r.rows.size(), 200000);
    QStringList rows;
    rows.reserve(r.rows.size());
    for (const QString &row : r.rows)
        rows << row.mid(archive.size());
    rows.sort();
    QCOMPARE(rows, expected);
}

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
