// Archives other than zip, made here with Debian's tools, extracted by the
// library for real and storing nothing: the same files and every entry's
// data checked, each kind told by its content. (rar and lha cannot be made
// with Debian's free tools: tst_formatbounds writes them byte by byte.)

#include "FormatTesting.h"

namespace {

// One ustar header block (and the data blocks after it).
QByteArray tarEntry(const QByteArray &name, char type, const QByteArray &data = {}, const QByteArray &link = {})
{
    // Builds a 512-byte ustar header by writing each field at its standard offset: name at 0,
    // mode, uid and gid at 100, 108 and 116, size at 124, time at 136, checksum at 148, type flag
    // at 156, link name at 157, magic and version at 257, device major and minor at 329 and 337.
    QByteArray h(512, '\0');
    auto put = [&](int at, const QByteArray &v) { h.replace(at, v.size(), v); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    // The size is written as octal digits padded with zeros to 11 places; a 4-byte body such as
    // "evil" gives "00000000004".
    put(124, QByteArray::number(data.size(), 8).rightJustified(11, '0'));
    put(136, "14000000000");
    // The checksum field holds eight spaces while the sum is taken, as ustar defines it, so it
    // must be set before the loop below.
    put(148, "        ");
    h[156] = type;
    put(157, link);
    put(257, QByteArray("ustar\0" "00", 8));
    put(329, "0000001");  // device major and minor
    put(337, "0000003");
    // Bytes are summed as unsigned, so any byte above 0x7F adds its unsigned value rather than a
    // negative one.
    int sum = 0;
    for (char c : h)
        sum += uchar(c);
    // The sum is stored as six octal digits followed by a NUL and a space, filling the same eight
    // bytes.
    put(148, QByteArray::number(sum, 8).rightJustified(6, '0') + QByteArray("\0 ", 2));
    QByteArray padded = data;
    // Pads the body to whole 512-byte blocks: 4 bytes of data gain 508 zeros, while empty data
    // gains none, because (512 - 0) % 512 is 0.
    padded.append(QByteArray((512 - data.size() % 512) % 512, '\0'));
    return h + padded;
}

} // namespace

// Tests that build archives in a scratch folder with outside tools, or with tarEntry, and extract
// them through LibraryRun, checking the files written and the outcomes reported.
class TestFormats : public QObject, private ScratchFolder {
    Q_OBJECT
private slots:
    void init();
    void eachFormatGivesTheSameFilesBothWays_data();
    void eachFormatGivesTheSameFilesBothWays();
    void tarNamesLinksAndDevices();
    void contentDecidesTheKind_data();
    void contentDecidesTheKind();

private:
    void makeTree();
};

// Runs before each test function: every one of them needs these tools and starts from a freshly
// renewed scratch folder.
void TestFormats::init()
{
    QF_REQUIRE_TOOLS("bsdtar", "7zz", "gzip", "zstd", "gcab");
    QVERIFY(renewScratch());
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
    // The link's target is relative and 15 characters long, which is why the expected lists show
    // "link:15".
    QVERIFY(QFile::link(QStringLiteral("docs/readme.txt"), path(QStringLiteral("src/link"))));
}

void TestFormats::eachFormatGivesTheSameFilesBothWays_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from the folder src
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("noChecksum");
    QTest::addColumn<QStringList>("files");

    // Each entry is "path:size", in the order filesWithSizes gives them; the symbolic link counts
    // the length of its target text.
    const QStringList all = {"docs/readme.txt:6", "docs/sub/data.bin:3000", "docs/ünï cødé.txt:5", "empty.txt:0",
                             "link:15", "~lock.txt:1"};
    // noChecksum is true for tar, cpio, iso9660 and ar, where nothing checks the data; formats
    // wrapped in a checked filter, or with their own CRCs, expect no UZ_OUT_NO_CHECKSUM outcome.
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
    // -snl makes 7-Zip store the link as a link instead of the file it points to; working inside
    // src keeps the names relative.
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

    // The archive is extracted twice, storing and then storing nothing. Both runs must report the
    // same files and sizes, one format outcome carrying format and filter, and one extracted
    // outcome per file.
    for (const bool storeNothing : {false, true}) {
        // Each run gets its own target so the second run cannot see files the first one wrote.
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
    // The ar archive holds names without folders, so data.bin sits at the top of the target there
    // and under docs/sub for every other format.
    const QString data = files.contains(QStringLiteral("data.bin:3000")) ? QStringLiteral("real/data.bin")
                                                                          : QStringLiteral("real/docs/sub/data.bin");
    // The content is compared against noise with the same length and seed that makeTree wrote.
    QCOMPARE(testfiles::readAll(path(data)), noise(3000, 7));
}

void TestFormats::tarNamesLinksAndDevices()
{
    // Two unsafe names (a parent step and an absolute path), a character device, a FIFO, a hard
    // link to the absolute entry and a hard link to a name not in the archive, followed by two
    // zero blocks that end the archive.
    QByteArray tar = tarEntry("../evil.txt", '0', "evil") + tarEntry("/abs.txt", '0', "absolute")
                     + tarEntry("dev/null0", '3') + tarEntry("fifo", '6') + tarEntry("hard.txt", '1', {}, "/abs.txt")
                     + tarEntry("orphan.txt", '1', {}, "nowhere.txt") + QByteArray(1024, '\0');
    QVERIFY(testfiles::writeFile(path(QStringLiteral("a.tar")), tar));
    const QString target = path(QStringLiteral("t"));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    // The return code is not checked; only the files written and the outcomes are.
    run.extract(path(QStringLiteral("a.tar")), target);

    QCOMPARE(testfiles::filesBelow(target), (QStringList{"abs.txt", "evil.txt", "hard.txt"}));
    // Listing the whole scratch root shows that nothing landed outside t: "../evil.txt" stayed
    // inside the target.
    QCOMPARE(testfiles::filesBelow(root()), (QStringList{"a.tar", "t/abs.txt", "t/evil.txt", "t/hard.txt"}));
    // The hard link is resolved through the cleaned name of its target, so it holds the absolute
    // entry's text.
    QCOMPARE(testfiles::readAll(target + QStringLiteral("/hard.txt")), QByteArray("absolute"));
    // Each of the six entries has one outcome: 2 cleaned, 2 special files, 1 extracted link and 1
    // missing link, so the cleaned files are not counted as extracted.
    QCOMPARE(run.outcomeCount(UZ_OUT_UNSAFE_CLEANED), 2);
    QCOMPARE(run.outcomeCount(UZ_OUT_SPECIAL_FILE), 2);
    QCOMPARE(run.outcomeCount(UZ_OUT_EXTRACTED), 1);  // the hard link
    QCOMPARE(run.outcomeCount(UZ_OUT_MISSING), 1);    // the link to nothing
    QCOMPARE(run.outcomes.size(), 2 + 6);             // format, no checksum, one per entry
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
    // gzip stores the name and time of notes.txt, so the entry takes that name and the time
    // 1600000000 rather than the archive's.
    QTest::newRow(".gz with a stored name") << "touch -d @1600000000 notes.txt && gzip -c notes.txt > other.gz" << "other.gz"
                                            << QStringList{"notes.txt:6"} << int(UZ_FORMAT_RAW) << int(UZ_FILTER_GZIP) << "" << qint64(1600000000);
    // -n stores no name, so the entry is named from the file without ".gz", and both members
    // decode as one stream of 6 + 6 = 12 bytes.
    QTest::newRow("two gzip members") << "gzip -nc notes.txt > two.gz && gzip -nc notes.txt >> two.gz" << "two.gz"
                                      << QStringList{"two:12"} << int(UZ_FORMAT_RAW) << int(UZ_FILTER_GZIP) << "" << qint64(0);
    // zstd stores no name or time: the entry drops ".zst" from the file name and takes the archive
    // file's own time.
    QTest::newRow(".zst, named by its file") << "zstd -q notes.txt -o dump.sql.zst && touch -d @1500000000 dump.sql.zst" << "dump.sql.zst"
                                             << QStringList{"dump.sql:6"} << int(UZ_FORMAT_RAW)
                                             << int(UZ_FILTER_ZSTD) << "" << qint64(1500000000);
    // The ".zip" extension is ignored, and the content makes it an uncompressed tar.
    QTest::newRow("a tar named .zip") << "bsdtar -cf x.zip notes.txt" << "x.zip" << QStringList{"notes.txt:6"}
                                      << int(UZ_FORMAT_TAR) << int(UZ_FILTER_NONE) << "" << qint64(0);
    // Text that no format recognises gives UZ_NOZIP and no format outcome.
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
    // With an include, only that entry is extracted; otherwise includes stays empty and every
    // entry is.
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
        // The name to check is the part before ':' in the first expected entry, for example
        // "dump.sql" from "dump.sql:6".
        const QString file = target + QLatin1Char('/') + files.first().section(QLatin1Char(':'), 0, 0);
        QCOMPARE(QFileInfo(file).lastModified().toSecsSinceEpoch(), mtime);
    }
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
