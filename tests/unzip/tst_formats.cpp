// Archives other than zip, made here with Debian's tools, extracted by the
// library for real and storing nothing: the same files, every entry's data
// checked, damage, cuts, encryption and parts accounted for. (rar and lha
// cannot be made with Debian's free tools, so they are not among them.)

#include "LibraryRun.h"
#include "ZipBuilder.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

QByteArray noise(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Runs a shell command in dir; a failure fails the test.
bool shell(const QString &dir, const QString &command)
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

// "path:size" for every file below root.
QStringList filesWithSizes(const QString &root)
{
    QStringList out;
    for (const QString &f : testfiles::filesBelow(root))
        out << f + QLatin1Char(':') + QString::number(QFileInfo(root + QLatin1Char('/') + f).size());
    return out;
}

const RecordedOutcome *firstOutcome(const LibraryRun &run, int kind)
{
    for (const RecordedOutcome &o : run.outcomes)
        if (o.value.kind == kind)
            return &o;
    return nullptr;
}

// What a run said, for a failing comparison's message.
QByteArray said(const LibraryRun &run)
{
    QByteArray text;
    for (const RecordedOutcome &o : run.outcomes)
        text += QByteArray::number(o.value.kind) + " " + o.name + " " + o.detail + "; ";
    return text + run.prints.join(QLatin1String(" | ")).toUtf8();
}

// One ustar header block (and the data blocks after it).
QByteArray tarEntry(const QByteArray &name, char type, const QByteArray &data = {}, const QByteArray &link = {})
{
    QByteArray h(512, '\0');
    auto put = [&](int at, const QByteArray &v) { h.replace(at, v.size(), v); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    put(124, QByteArray::number(data.size(), 8).rightJustified(11, '0'));
    put(136, "14000000000");
    put(148, "        ");
    h[156] = type;
    put(157, link);
    put(257, QByteArray("ustar\0" "00", 8));
    put(329, "0000001");  // device major and minor
    put(337, "0000003");
    int sum = 0;
    for (char c : h)
        sum += uchar(c);
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    QByteArray padded = data;
    padded.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
    return h + padded;
}

} // namespace

class TestFormats : public QObject {
    Q_OBJECT
private slots:
    void init();
    void eachFormatGivesTheSameFilesBothWays_data();
    void eachFormatGivesTheSameFilesBothWays();
    void damagedEntryIsNotExtracted_data();
    void damagedEntryIsNotExtracted();
    void cutArchiveKeepsTheEntriesBefore_data();
    void cutArchiveKeepsTheEntriesBefore();
    void entriesPastBrokenDataAreAccounted_data();
    void entriesPastBrokenDataAreAccounted();
    void tarNamesLinksAndDevices();
    void encrypted7z_data();
    void encrypted7z();
    void split7z_data();
    void split7z();
    void contentDecidesTheKind_data();
    void contentDecidesTheKind();

private:
    std::unique_ptr<QTemporaryDir> m_temp;  // one per test row
    QString path(const QString &name) const { return m_temp->filePath(name); }
    QString root() const { return m_temp->path(); }
    void makeTree();
};

void TestFormats::init()
{
    for (const char *tool : {"bsdtar", "7zz", "gzip", "xz", "zstd", "gcab"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/deps.sh)").arg(QLatin1String(tool))));
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
}

// folders, a UTF-8 name, an empty file, a "~" file and a symbolic link
void TestFormats::makeTree()
{
    QDir().mkpath(path(QStringLiteral("src/docs/sub")));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("src/docs/readme.txt")), "hello\n"));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("src/docs/sub/data.bin")), noise(3000, 7)));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("src/docs/ünï cødé.txt")), "utf8\n"));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("src/empty.txt")), ""));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("src/~lock.txt")), "x"));
    QVERIFY(QFile::link(QStringLiteral("docs/readme.txt"), path(QStringLiteral("src/link"))));
}

void TestFormats::eachFormatGivesTheSameFilesBothWays_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from the folder src
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("noChecksum");
    QTest::addColumn<QStringList>("files");

    const QStringList all = {"docs/readme.txt:6", "docs/sub/data.bin:3000", "docs/ünï cødé.txt:5", "empty.txt:0",
                             "link:15", "~lock.txt:1"};
    QTest::newRow("tar") << "bsdtar -cf a -C src ." << int(UZ_FORMAT_TAR) << int(UZ_FILTER_NONE) << true << all;
    QTest::newRow("pax.gz") << "bsdtar --format pax -czf a -C src ." << int(UZ_FORMAT_TAR) << int(UZ_FILTER_GZIP)
                            << false << all;
    // Decodes to more than is kept in memory: read by decoding it again.
    QTest::newRow("tar.gz, larger than kept") << "truncate -s 33M src/big.bin && bsdtar -czf a -C src ."
                                              << int(UZ_FORMAT_TAR) << int(UZ_FILTER_GZIP) << false
                                              << QStringList{QStringLiteral("big.bin:34603008")} + all;
    QTest::newRow("gnutar.bz2") << "bsdtar --format gnutar -cjf a -C src ." << int(UZ_FORMAT_TAR)
                                << int(UZ_FILTER_BZIP2) << false << all;
    QTest::newRow("tar.xz") << "bsdtar -cJf a -C src ." << int(UZ_FORMAT_TAR) << int(UZ_FILTER_XZ) << false << all;
    QTest::newRow("tar.zst") << "bsdtar --zstd -cf a -C src ." << int(UZ_FORMAT_TAR) << int(UZ_FILTER_ZSTD) << false
                             << all;
    QTest::newRow("tar.lz4") << "bsdtar --lz4 -cf a -C src ." << int(UZ_FORMAT_TAR) << int(UZ_FILTER_LZ4) << false
                             << all;
    QTest::newRow("tar.lz") << "bsdtar --lzip -cf a -C src ." << int(UZ_FORMAT_TAR) << int(UZ_FILTER_LZIP) << false
                            << all;
    QTest::newRow("cpio") << "bsdtar --format newc -cf a -C src ." << int(UZ_FORMAT_CPIO) << int(UZ_FILTER_NONE)
                          << true << all;
    QTest::newRow("xar") << "bsdtar --format xar -cf a -C src ." << int(UZ_FORMAT_XAR) << int(UZ_FILTER_NONE) << false
                         << all;
    QTest::newRow("iso9660") << "bsdtar --format iso9660 -cf a -C src ." << int(UZ_FORMAT_ISO9660)
                             << int(UZ_FILTER_NONE) << true << all;
    QTest::newRow("7z") << "cd src && 7zz a -bd -snl ../a.7z . >/dev/null && mv ../a.7z ../a" << int(UZ_FORMAT_7Z)
                        << int(UZ_FILTER_NONE) << false << all;
    // ar and cab hold plain files only.
    QTest::newRow("ar") << "cd src/docs && bsdtar --format ar -cf ../../a readme.txt sub/data.bin"
                        << int(UZ_FORMAT_AR) << int(UZ_FILTER_NONE) << true
                        << QStringList{"data.bin:3000", "readme.txt:6"};
    QTest::newRow("cab") << "cd src && gcab -c ../a docs/readme.txt docs/sub/data.bin empty.txt" << int(UZ_FORMAT_CAB)
                         << int(UZ_FILTER_NONE) << false
                         << QStringList{"docs/readme.txt:6", "docs/sub/data.bin:3000", "empty.txt:0"};
}

void TestFormats::eachFormatGivesTheSameFilesBothWays()
{
    QFETCH(QString, command);
    QFETCH(int, format);
    QFETCH(int, filter);
    QFETCH(bool, noChecksum);
    QFETCH(QStringList, files);
    makeTree();
    QVERIFY(shell(root(), command));

    for (const bool storeNothing : {false, true}) {
        const QString target = path(storeNothing ? QStringLiteral("empty") : QStringLiteral("real"));
        LibraryRun run;
        run.options.UseFolderNames = 1;
        run.options.StoreNothing = storeNothing ? 1 : 0;
        const int rc = run.extract(path(QStringLiteral("a")), target);
        QVERIFY2(rc == UZ_OK, said(run).constData());
        QCOMPARE(filesWithSizes(target), files);
        const RecordedOutcome *kind = firstOutcome(run, UZ_OUT_FORMAT);
        QVERIFY(kind);
        QCOMPARE(int(kind->value.number), format);
        QCOMPARE(int(kind->value.number2), filter);
        QCOMPARE(run.outcomeCount(UZ_OUT_FORMAT), 1);
        QCOMPARE(run.outcomeCount(UZ_OUT_NO_CHECKSUM), noChecksum ? 1 : 0);
        QCOMPARE(run.outcomeCount(UZ_OUT_EXTRACTED), files.size());
    }
    const QString data = files.contains(QStringLiteral("data.bin:3000")) ? QStringLiteral("real/data.bin")
                                                                          : QStringLiteral("real/docs/sub/data.bin");
    QCOMPARE(testfiles::readAll(path(data)), noise(3000, 7));
}

void TestFormats::damagedEntryIsNotExtracted_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from the files noise.bin and small.txt
    QTest::addColumn<QString>("damaged");  // the file that must not be kept
    // Random data is stored as it is, so only the gzip trailer, xz's check
    // and 7z's CRC can find the flipped byte.
    QTest::newRow("tar.gz") << "bsdtar -czf a noise.bin small.txt" << "noise.bin";
    QTest::newRow("xz") << "xz -c noise.bin > a" << "noise.bin";
    QTest::newRow("7z stored") << "7zz a -bd -mx0 a.7z noise.bin small.txt >/dev/null && mv a.7z a" << "noise.bin";
}

void TestFormats::damagedEntryIsNotExtracted()
{
    QFETCH(QString, command);
    QFETCH(QString, damaged);
    QVERIFY(testfiles::writeFile(path(QStringLiteral("noise.bin")), noise(65536, 3)));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("small.txt")), "small\n"));
    QVERIFY(shell(root(), command));
    QFile archive(path(QStringLiteral("a")));
    QVERIFY(archive.open(QIODevice::ReadWrite));
    QByteArray bytes = archive.readAll();
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    archive.seek(0);
    archive.write(bytes);
    archive.close();

    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.StoreNothing = 1;
    const QString target = path(QStringLiteral("t"));
    QVERIFY(run.extract(archive.fileName(), target) != UZ_OK);
    QVERIFY(!testfiles::filesBelow(target).contains(damaged));
    QVERIFY2(run.outcomeCount(UZ_OUT_BAD_DATA) + run.outcomeCount(UZ_OUT_UNREADABLE) >= 1, said(run).constData());
    QCOMPARE(run.outcomeCount(UZ_OUT_EXTRACTED), testfiles::filesBelow(target).size());
}

void TestFormats::cutArchiveKeepsTheEntriesBefore_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from first.txt, then noise.bin
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("tar.gz") << "bsdtar -czf a first.txt noise.bin" << QStringList{"first.txt"};
    // A 7z keeps its names at its end: nothing is left.
    QTest::newRow("7z") << "7zz a -bd a.7z first.txt noise.bin >/dev/null && mv a.7z a" << QStringList{};
}

void TestFormats::cutArchiveKeepsTheEntriesBefore()
{
    QFETCH(QString, command);
    QFETCH(QStringList, kept);
    QVERIFY(testfiles::writeFile(path(QStringLiteral("first.txt")), "first\n"));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("noise.bin")), noise(65536, 5)));
    QVERIFY(shell(root(), command));
    QFile archive(path(QStringLiteral("a")));
    QVERIFY(archive.resize(archive.size() * 7 / 10));

    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.StoreNothing = 1;
    const QString target = path(QStringLiteral("t"));
    QVERIFY(run.extract(archive.fileName(), target) != UZ_OK);
    QCOMPARE(testfiles::filesBelow(target), kept);
    const RecordedOutcome *cut = firstOutcome(run, UZ_OUT_TRUNCATED);
    QVERIFY(cut);
    QCOMPARE(int(cut->value.number), kept.size());
}

void TestFormats::entriesPastBrokenDataAreAccounted_data()
{
    // Archives whose data breaks partway, beyond where libarchive can go
    // on, while every name is still in their headers: each entry listed
    // gets its one outcome, a loss for every one whose data was not read.
    QTest::addColumn<QString>("archive");  // under tests/unzip/regressions/
    QTest::addColumn<QList<int>>("kinds");  // each entry's outcome, in order
    const int bad = UZ_OUT_BAD_DATA, ok = UZ_OUT_EXTRACTED, folder = UZ_OUT_FOLDER;
    // The third file is declared empty: nothing of it is lost.
    QTest::newRow("cab, first file") << "cab-data-breaks-in-first-entry.cab" << QList<int>{bad, bad, ok};
    QTest::newRow("cab, second file") << "cab-data-breaks-in-second-entry.cab" << QList<int>{ok, bad, ok};
    QTest::newRow("7z, fifth entry") << "7z-data-breaks-in-fifth-entry.7z"
                                     << QList<int>{folder, folder, folder, ok, bad, bad, bad, bad, bad};
}

void TestFormats::entriesPastBrokenDataAreAccounted()
{
    QFETCH(QString, archive);
    QFETCH(QList<int>, kinds);
    const QString file = QStringLiteral(QF_SOURCE_DIR "/tests/unzip/regressions/") + archive;
    LibraryRun listing;
    listing.list(file);
    QCOMPARE(listing.listed.size(), kinds.size());

    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.StoreNothing = 1;
    QCOMPARE(run.extract(file, path(QStringLiteral("t"))), int(UZ_ERR));
    QList<int> got(kinds.size(), -1);
    for (const RecordedOutcome &o : run.outcomes) {
        if (o.value.kind >= UZ_OUT_NOT_ZIP)
            continue;
        QVERIFY2(o.value.index >= 0 && o.value.index < got.size(), said(run).constData());
        QVERIFY2(got[o.value.index] == -1, said(run).constData());  // one outcome each
        got[o.value.index] = o.value.kind;
    }
    QVERIFY2(got == kinds, said(run).constData());
    QVERIFY(firstOutcome(run, UZ_OUT_TRUNCATED) || firstOutcome(run, UZ_OUT_UNREADABLE));
}

void TestFormats::tarNamesLinksAndDevices()
{
    QByteArray tar = tarEntry("../evil.txt", '0', "evil") + tarEntry("/abs.txt", '0', "absolute")
                     + tarEntry("dev/null0", '3') + tarEntry("fifo", '6') + tarEntry("hard.txt", '1', {}, "/abs.txt")
                     + tarEntry("orphan.txt", '1', {}, "nowhere.txt") + QByteArray(1024, '\0');
    QVERIFY(testfiles::writeFile(path(QStringLiteral("a.tar")), tar));
    const QString target = path(QStringLiteral("t"));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.extract(path(QStringLiteral("a.tar")), target);

    QCOMPARE(testfiles::filesBelow(target), (QStringList{"abs.txt", "evil.txt", "hard.txt"}));
    QCOMPARE(testfiles::filesBelow(root()), (QStringList{"a.tar", "t/abs.txt", "t/evil.txt", "t/hard.txt"}));
    QCOMPARE(testfiles::readAll(target + QStringLiteral("/hard.txt")), QByteArray("absolute"));
    QCOMPARE(run.outcomeCount(UZ_OUT_UNSAFE_CLEANED), 2);
    QCOMPARE(run.outcomeCount(UZ_OUT_SPECIAL_FILE), 2);
    QCOMPARE(run.outcomeCount(UZ_OUT_EXTRACTED), 1);  // the hard link
    QCOMPARE(run.outcomeCount(UZ_OUT_MISSING), 1);    // the link to nothing
    QCOMPARE(run.outcomes.size(), 2 + 6);             // format, no checksum, one per entry
}

void TestFormats::encrypted7z_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("encrypted");
    QTest::addColumn<int>("namesEncrypted");
    QTest::newRow("data") << "" << 2 << 0;
    QTest::newRow("headers") << "-mhe=on" << 0 << 1;
}

void TestFormats::encrypted7z()
{
    QFETCH(QString, option);
    QFETCH(int, encrypted);
    QFETCH(int, namesEncrypted);
    QVERIFY(testfiles::writeFile(path(QStringLiteral("one.txt")), "one\n"));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("two.txt")), "two\n"));
    QVERIFY(shell(root(), QStringLiteral("7zz a -bd -psecret %1 a.7z one.txt two.txt >/dev/null").arg(option)));
    LibraryRun run;
    run.options.StoreNothing = 1;
    const QString target = path(QStringLiteral("t"));
    QCOMPARE(run.extract(path(QStringLiteral("a.7z")), target), int(UZ_BADPWD));
    QCOMPARE(testfiles::filesBelow(target), QStringList());
    QCOMPARE(run.outcomeCount(UZ_OUT_ENCRYPTED), encrypted);
    QCOMPARE(run.outcomeCount(UZ_OUT_NAMES_ENCRYPTED), namesEncrypted);
}

void TestFormats::split7z_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("kind");  // an archive outcome it must give, or 0
    QTest::addColumn<QString>("detail");  // that outcome's part
    QTest::newRow("first part") << "a.7z.001" << "" << QStringList{"noise.bin", "small.txt"} << 0 << "";
    QTest::newRow("a later part") << "a.7z.002" << "" << QStringList{} << int(UZ_OUT_LATER_VOLUME) << "a.7z.001";
    QTest::newRow("last part missing") << "a.7z.001" << "a.7z.004" << QStringList{} << int(UZ_OUT_VOLUME_MISSING)
                                       << "a.7z.004";
    QTest::newRow("middle part missing") << "a.7z.001" << "a.7z.002" << QStringList{} << int(UZ_OUT_VOLUME_MISSING)
                                         << "a.7z.002";
}

void TestFormats::split7z()
{
    QFETCH(QString, given);
    QFETCH(QString, removed);
    QFETCH(QStringList, files);
    QFETCH(int, kind);
    QFETCH(QString, detail);
    QVERIFY(testfiles::writeFile(path(QStringLiteral("noise.bin")), noise(35000, 9)));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("small.txt")), "small\n"));
    QVERIFY(shell(root(), QStringLiteral("7zz a -bd -mx0 -v10k a.7z noise.bin small.txt >/dev/null")));
    QVERIFY(QFile::exists(path(QStringLiteral("a.7z.004"))));
    if (!removed.isEmpty())
        QVERIFY(QFile::remove(path(removed)));
    LibraryRun run;
    run.options.StoreNothing = 1;
    const QString target = path(QStringLiteral("t"));
    const int rc = run.extract(path(given), target);
    QCOMPARE(testfiles::filesBelow(target), files);
    if (kind == 0) {
        QCOMPARE(rc, int(UZ_OK));
        QCOMPARE(QFileInfo(target + QStringLiteral("/noise.bin")).size(), qint64(35000));
        return;
    }
    QCOMPARE(run.outcomeCount(kind), 1);
    QCOMPARE(firstOutcome(run, kind)->detail, QFile::encodeName(path(detail)));
}

void TestFormats::contentDecidesTheKind_data()
{
    QTest::addColumn<QString>("command");  // makes the archive from notes.txt
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("format");  // 0: no archive
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("include");  // the one entry asked for, or all
    QTest::addColumn<qint64>("mtime");     // the file's time, or 0: not looked at
    QTest::newRow(".gz with a stored name") << "touch -d @1600000000 notes.txt && gzip -c notes.txt > other.gz" << "other.gz"
                                            << QStringList{"notes.txt:6"} << int(UZ_FORMAT_RAW) << int(UZ_FILTER_GZIP) << "" << qint64(1600000000);
    QTest::newRow("two gzip members") << "gzip -nc notes.txt > two.gz && gzip -nc notes.txt >> two.gz" << "two.gz"
                                      << QStringList{"two:12"} << int(UZ_FORMAT_RAW) << int(UZ_FILTER_GZIP) << "" << qint64(0);
    QTest::newRow(".zst, named by its file") << "zstd -q notes.txt -o dump.sql.zst && touch -d @1500000000 dump.sql.zst" << "dump.sql.zst"
                                             << QStringList{"dump.sql:6"} << int(UZ_FORMAT_RAW)
                                             << int(UZ_FILTER_ZSTD) << "" << qint64(1500000000);
    QTest::newRow("a tar named .zip") << "bsdtar -cf x.zip notes.txt" << "x.zip" << QStringList{"notes.txt:6"}
                                      << int(UZ_FORMAT_TAR) << int(UZ_FILTER_NONE) << "" << qint64(0);
    QTest::newRow("plain text") << "cp notes.txt plain.tar" << "plain.tar" << QStringList{} << 0 << 0 << "" << qint64(0);
    // The entry left out is skipped in the decoded stream, not in the file.
    QTest::newRow("tar.gz, a large entry left out")
        << "head -c 1000000 /dev/zero > big.bin && bsdtar -czf a.tgz big.bin notes.txt" << "a.tgz"
        << QStringList{"notes.txt:6"} << int(UZ_FORMAT_TAR) << int(UZ_FILTER_GZIP) << "notes.txt" << qint64(0);
}

void TestFormats::contentDecidesTheKind()
{
    QFETCH(QString, command);
    QFETCH(QString, archive);
    QFETCH(QStringList, files);
    QFETCH(int, format);
    QFETCH(int, filter);
    QFETCH(QString, include);
    QFETCH(qint64, mtime);
    QVERIFY(testfiles::writeFile(path(QStringLiteral("notes.txt")), "notes\n"));
    QVERIFY(shell(root(), command));
    LibraryRun run;
    if (!include.isEmpty())
        run.includes << include;
    run.options.StoreNothing = 1;
    const QString target = path(QStringLiteral("t"));
    const int rc = run.extract(path(archive), target);
    QVERIFY2(filesWithSizes(target) == files, said(run).constData());
    if (format == 0) {
        QCOMPARE(rc, int(UZ_NOZIP));
        QCOMPARE(run.outcomeCount(UZ_OUT_NOT_ZIP), 1);
        QCOMPARE(run.outcomeCount(UZ_OUT_FORMAT), 0);
        return;
    }
    QCOMPARE(rc, int(UZ_OK));
    const RecordedOutcome *kind = firstOutcome(run, UZ_OUT_FORMAT);
    QVERIFY(kind);
    QCOMPARE(int(kind->value.number), format);
    QCOMPARE(int(kind->value.number2), filter);
    if (mtime != 0) {
        const QString file = target + QLatin1Char('/') + files.first().section(QLatin1Char(':'), 0, 0);
        QCOMPARE(QFileInfo(file).lastModified().toSecsSinceEpoch(), mtime);
    }
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
