// Archives other than zip that cannot be read whole, made here with
// Debian's tools: damaged data, a cut, encryption, parts of a split 7z
// given or missing. Whatever is kept is whole, and every entry and archive
// not read is accounted for.

#include "FormatTesting.h"

class TestFormatFaults : public QObject, private ScratchFolder {
    Q_OBJECT
private slots:
    void init();
    void damagedEntryIsNotExtracted_data();
    void damagedEntryIsNotExtracted();
    void cutArchiveKeepsTheEntriesBefore_data();
    void cutArchiveKeepsTheEntriesBefore();
    void entriesPastBrokenDataAreAccounted_data();
    void entriesPastBrokenDataAreAccounted();
    void encrypted7z_data();
    void encrypted7z();
    void split7z_data();
    void split7z();
};

void TestFormatFaults::init()
{
    QF_REQUIRE_TOOLS("bsdtar", "7zz", "xz");
    QVERIFY(renewScratch());
}

void TestFormatFaults::damagedEntryIsNotExtracted_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from the files noise.bin and small.txt
    QTest::addColumn<QString>("damaged");  // the file that must not be kept
    // Random data is stored as it is, so only the gzip trailer, xz's check
    // and 7z's CRC can find the flipped byte.
    QTest::newRow("tar.gz") << "bsdtar -czf a noise.bin small.txt" << "noise.bin";
    QTest::newRow("xz") << "xz -c noise.bin > a" << "noise.bin";
    QTest::newRow("7z stored") << "7zz a -bd -mx0 a.7z noise.bin small.txt >/dev/null && mv a.7z a" << "noise.bin";
}

void TestFormatFaults::damagedEntryIsNotExtracted()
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

void TestFormatFaults::cutArchiveKeepsTheEntriesBefore_data()
{
    QTest::addColumn<QString>("command");  // makes "a" from first.txt, then noise.bin
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("tar.gz") << "bsdtar -czf a first.txt noise.bin" << QStringList{"first.txt"};
    // A 7z keeps its names at its end: nothing is left.
    QTest::newRow("7z") << "7zz a -bd a.7z first.txt noise.bin >/dev/null && mv a.7z a" << QStringList{};
}

void TestFormatFaults::cutArchiveKeepsTheEntriesBefore()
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

void TestFormatFaults::entriesPastBrokenDataAreAccounted_data()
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

void TestFormatFaults::entriesPastBrokenDataAreAccounted()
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

void TestFormatFaults::encrypted7z_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("encrypted");
    QTest::addColumn<int>("namesEncrypted");
    QTest::newRow("data") << "" << 2 << 0;
    QTest::newRow("headers") << "-mhe=on" << 0 << 1;
}

void TestFormatFaults::encrypted7z()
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

void TestFormatFaults::split7z_data()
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

void TestFormatFaults::split7z()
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

QTEST_GUILESS_MAIN(TestFormatFaults)
#include "tst_formatfaults.moc"
