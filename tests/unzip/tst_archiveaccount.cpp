// What the listing run says each archive gave and left out, from what the
// real unzip32 library reported through the archive object's events: its
// outcomes, never the words of its messages, which hold names.

#include "AccountTesting.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QSet>

namespace {

// One stored entry of five bytes whose sizes say `declared` (zip64 sizes).
QByteArray storedClaiming(quint64 declared)
{
    // The local record holds the real five bytes; only the zip64 central entry carries the lie,
    // with a compressed size of 5, the declared uncompressed size and method 0.
    RawZip zip;
    const QByteArray data("hello");
    const uint32_t at = zip.addLocal("s.txt", data);
    zip.addCentral64("s.txt", at, quint64(data.size()), declared, crc32Of(data), 0);
    return zip.finish();
}

// Every text the library and the account could ever print: the string
// literals of their sources, as names (no "/" or "\\", no NUL, and some
// letters), each once.
QStringList printedPhrases()
{
    // The two named sources, plus the top-level .cpp files of the lib folder, which the iterator
    // does not search recursively.
    QStringList files{QStringLiteral(QF_SOURCE_DIR "/src/unzip/ArchiveAccount.cpp"),
                      QStringLiteral(QF_SOURCE_DIR "/src/unzip/unzip32.cpp")};
    QDirIterator it(QStringLiteral(QF_SOURCE_DIR "/src/unzip/lib"), {QStringLiteral("*.cpp")});
    while (it.hasNext())
        files << it.next();
    // Matches one double-quoted literal, including escaped characters inside it; group 1 is the
    // text between the quotes.
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]{2}"));
    QSet<QString> seen;
    QStringList phrases;
    for (const QString &file : files) {
        QFile f(file);
        // An unreadable source is skipped without a word; the check in
        // namesCannotSpeakForTheAccount_data fails when the expected phrases are not found.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(f.readAll());
        for (auto m = literal.globalMatch(source); m.hasNext();) {
            QString phrase = m.next().captured(1);
            // An escaped quote becomes a plain quote before the separators and escapes below are
            // blanked out.
            phrase.replace(QLatin1String("\\\""), QLatin1String("\""));
            // Every phrase becomes a folder name and a file name in the test, so path separators
            // and these escape sequences are turned into spaces.
            for (const char *bad : {"/", "\\", "\\0", "\\n"})
                phrase.replace(QLatin1String(bad), QLatin1String(" "));
            // Two literals can reduce to the same phrase once trimmed and cut to 120 characters;
            // `seen` keeps only the first.
            phrase = phrase.trimmed().left(120);
            // A phrase must hold two ASCII letters in a row, and "." is refused because as a
            // folder name it would mean the current folder.
            if (phrase.contains(letters) && phrase != QLatin1String(".") && !seen.contains(phrase)) {
                seen.insert(phrase);
                phrases << phrase;
            }
        }
    }
    return phrases;
}

} // namespace

// Each row runs between setUp and tearDown, so it gets a fresh host, run and zip folder from the
// fixture.
class TestArchiveAccount : public QObject, private AccountRun {
    Q_OBJECT
private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void eachArchiveIsAccounted_data();
    void eachArchiveIsAccounted();
    void namesCannotSpeakForTheAccount_data();
    void namesCannotSpeakForTheAccount();
    void archiveFactsAreSaid_data();
    void archiveFactsAreSaid();
    void formatIsNamed_data();
    void formatIsNamed();
    void archiveOutcomesAreNotOverruledByTheResult_data();
    void archiveOutcomesAreNotOverruledByTheResult();
};

void TestArchiveAccount::eachArchiveIsAccounted_data()
{
    // "built:" a ZipBuilder archive, "tilde:" one with files whose names
    // begin with "~", "bom:" one whose names begin with U+FEFF, "junk:" a
    // non-zip, "bytes:" the bytes, "missing:" no file, "unreadable:" one its
    // user may not read
    QTest::addColumn<QString>("archive");
    // Used only by "bytes:" rows; every other row passes an empty array.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("files");
    QTest::addColumn<QString>("summary");  // a part of it; empty: the whole is empty

    // An empty summary means the account's summary must be empty, not just that any summary will
    // do.
    QTest::newRow("plain") << "built:plain.zip" << QByteArray() << true << 2 << "";
    QTest::newRow("encrypted beside plain") << kSamples + "password.zip" << QByteArray() << false << 1
                                            << "1 encrypted entry skipped (no password is asked)";
    QTest::newRow("files beginning with ~ noted") << "tilde:tilde.zip" << QByteArray() << true << 1
                                                  << "2 files whose names begin with \"~\" not listed";
    QTest::newRow("names beginning with U+FEFF") << "bom:bom.zip" << QByteArray() << true << 3 << "";
    QTest::newRow("not a zip") << "junk:text.zip" << QByteArray() << false << 0 << "not a zip archive";
    QTest::newRow("missing") << "missing:gone.zip" << QByteArray() << false << 0
                             << "could not be opened: No such file or directory";
    QTest::newRow("unreadable") << "unreadable:locked.zip" << QByteArray() << false << 0
                                << "could not be opened: Permission denied";
    const QVector<RawEntry> three{storedEntry("a.txt", "a"), storedEntry("b.txt", "b"), storedEntry("c.txt", "c")};
    RawDamage fewer;
    // With three real entries, -1 makes the end record claim 2; the -3 below makes it claim 0. All
    // three are still listed.
    fewer.entriesClaimedExtra = -1;
    QTest::newRow("end record counts one too few")
        << "bytes:fewer.zip" << rawZip(three, fewer) << true << 3
        << "the end record counts 2 entries, 3 found, all listed";
    fewer.entriesClaimedExtra = -3;
    QTest::newRow("end record counts none") << "bytes:none.zip" << rawZip(three, fewer) << true << 3
                                            << "the end record counts 0 entries, 3 found, all listed";
    RawEntry liar = storedEntry("s.txt", "hello");
    // The entry holds 5 bytes but declares 1,000, so the account is incomplete, with a note that
    // the entry was listed at the size held.
    liar.size = 1000;
    QTest::newRow("stored, declares 1,000 bytes, holds 5")
        << "bytes:sizes.zip" << rawZip({liar}) << false << 1
        << "1 stored entry declares a size other than the data held (listed at the size held)";
    // ~quint64(0) is 2^64-1, which only a zip64 size field can carry; storedClaiming builds that
    // case.
    QTest::newRow("stored, declares 2^64-1 bytes, holds 5")
        << "bytes:sizes64.zip" << storedClaiming(~quint64(0)) << false << 1
        << "1 stored entry declares a size other than the data held";
    // An empty path means the shared corpus is absent; the row is left out with a warning rather
    // than failed.
    const QString deflate64 = testfiles::corpusPath("public/commons-compress--lorem-ipsum-deflate64.zip");
    if (!deflate64.isEmpty())
        QTest::newRow("method we cannot decode") << deflate64 << QByteArray() << false << 0 << "Deflate64";
    else
        qWarning("row \"method we cannot decode\" left out: no shared corpus beside the repository");
}

void TestArchiveAccount::eachArchiveIsAccounted()
{
    QFETCH(QString, archive);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(int, files);
    QFETCH(QString, summary);
    // The "how" part runs up to the first ':'; for example, "built:plain.zip" gives "built" and a
    // file plain.zip in the zip folder. A sample path with no ':' matches none of the branches
    // below.
    const QString how = archive.section(':', 0, 0);
    const QString local = m_zips->filePath(archive.section(':', 1));
    if (how == "built") {
        QVERIFY(writeZip(local, {{"a.txt", "a"}, {"d/b.txt", "b"}}));
    } else if (how == "tilde") {
        QVERIFY(writeZip(local, {{"a.txt", "a"}, {"~$report.docx", "r"}, {"d/~b.txt", "b"}}));
    } else if (how == "bom") {
        QVERIFY(writeZip(local, {{"\xEF\xBB\xBF" "a.txt", "a"},
                                 {"\xEF\xBB\xBF" "docs/b.txt", "b"},
                                 {"\xEF\xBB\xBF" "docs/\xEF\xBB\xBF" "in/c.txt", "c"}}));
    } else if (how == "junk") {
        QVERIFY(writeFile(local, QByteArray(300, 'x')));
    } else if (how == "bytes") {
        QVERIFY(writeFile(local, bytes));
    } else if (how == "unreadable") {
        // Root ignores permission bits, so chmod 0 could not make the file unreadable for it.
        if (geteuid() == 0)
            QSKIP("root reads every file: an unreadable one cannot be made");
        QVERIFY(writeZip(local, {{"a.txt", "a"}}));
        QVERIFY(::chmod(QFile::encodeName(local).constData(), 0) == 0);
    }
    // A "missing" row is meant to have no file; absolute sample paths are used as they stand.
    if (how != "missing" && !QFileInfo::exists(local) && !archive.startsWith('/'))
        QFAIL("no archive made");
    if (!archive.startsWith('/'))
        archive = local;
    m_host->archives << archive;
    m_run->PushButton2_Click();

    // Exactly one account, for row 0, is expected from a one-archive run.
    QCOMPARE(m_host->accountedRows, QList<int>{0});
    const ArchiveAccount &account = m_host->accounts.first();
    QCOMPARE(account.archive(), archive);
    QCOMPARE(account.filesListed(), files);
    QVERIFY2(account.complete() == complete, qPrintable(account.report()));
    if (summary.isEmpty())
        QCOMPARE(account.summary(), QString());
    else
        QVERIFY2(account.summary().contains(summary), qPrintable(account.summary()));
    // The run's own list must agree with what the host was given, compared through the full report
    // text.
    QCOMPARE(m_run->accounts().size(), 1);
    QCOMPARE(m_run->accounts().first().report(), account.report());
    // Even when an archive fails, the only message shown is "Done."; failures are expected to
    // appear in the accounts alone.
    QCOMPARE(m_ui->messageTexts(), QStringList{"Done."});
}

void TestArchiveAccount::namesCannotSpeakForTheAccount_data()
{
    QTest::addColumn<QString>("phrase");
    const QStringList phrases = printedPhrases();
    QVERIFY2(phrases.contains("entries recovered from their local headers")
                 && phrases.contains("not a zip archive") && phrases.contains("stopped by the caller"),
             "the sources' texts are not where the test looks for them");
    for (const QString &phrase : phrases)
        QTest::newRow(qPrintable(phrase)) << phrase;
}

void TestArchiveAccount::namesCannotSpeakForTheAccount()
{
    // An archive in a folder named after the phrase holds one entry named
    // after it, whose CRC is wrong: that failure is all there is to say.
    QFETCH(QString, phrase);
    QVERIFY(QDir().mkdir(m_zips->path() + "/" + phrase));
    const QString zip = m_zips->path() + "/" + phrase + "/" + phrase + ".zip";
    RawEntry bad = storedEntry(phrase.toUtf8() + ".txt", "data");
    // Flipping the lowest bit of the correct CRC makes the check fail while the data stays
    // readable.
    bad.crc ^= 1;
    QVERIFY(writeFile(zip, rawZip({bad})));
    m_host->archives << zip;
    m_run->PushButton2_Click();

    const ArchiveAccount &account = m_host->accounts.first();
    // The phrase appears in the folder, the archive and the entry name, yet the only line allowed
    // is the CRC loss, and no notes at all: the account must come from outcomes, never from
    // printed text.
    QCOMPARE(account.lossLines(), QStringList{"1 entry failed its CRC or length check"});
    QCOMPARE(account.noteLines(), QStringList());
    // The only entry failed its check, so no file is counted as listed.
    QCOMPARE(account.filesListed(), 0);
}

void TestArchiveAccount::archiveFactsAreSaid_data()
{
    using Kind = UnzipOutcome::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<qint64>("number2");
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QString>("loss");  // the one loss line, or empty
    QTest::addColumn<QString>("note");  // the one note line, or empty
    const auto row = [](const char *name, Kind kind, qint64 n, qint64 n2, const char *detail, const char *loss,
                        const char *note) {
        QTest::newRow(name) << int(kind) << n << n2 << QByteArray(detail) << loss << note;
    };
    // For NamesEncoding, number says how the encoding was chosen and detail carries its name,
    // which namesEncoding() must return.
    row("names detected", Kind::NamesEncoding, UnzipOutcome::NamesDetected, 0, "Japanese (Shift-JIS)", "",
        "names read as Japanese (Shift-JIS), detected");
    row("names from the language", Kind::NamesEncoding, UnzipOutcome::NamesLanguage, 0, "Greek (CP737)", "",
        "names read as Greek (CP737), from your language");
    row("names as chosen", Kind::NamesEncoding, UnzipOutcome::NamesChosen, 0, "Cyrillic (CP866)", "",
        "names read as Cyrillic (CP866), as chosen");
    row("not a zip", Kind::NotZip, 0, 0, "", "not a zip archive", "");
    // number holds an errno value, which is expected to be spelled as its system text.
    row("cannot open", Kind::CannotOpen, EACCES, 0, "", "could not be opened: Permission denied", "");
    row("unreadable", Kind::Unreadable, 0, 0, "out of memory", "could not be read: out of memory", "");
    // number2 is 3 << 30, 3 GiB; the loss line wraps the library's detail text.
    row("too large", Kind::TooLarge, UnzipOutcome::LargeMemory, qint64(3) << 30,
        "needs 3 GiB of memory to decode: more than the 2 GiB allowed",
        "could not be read: not decoded, needs 3 GiB of memory to decode: more than the 2 GiB allowed", "");
    row("scratch folder", Kind::TargetUnusable, ENOSPC, 0, "",
        "the scratch folder could not be used: No space left on device", "");
    row("truncated", Kind::Truncated, 4, 0, "", "truncated, 4 entries recovered", "");
    row("directory unreadable", Kind::DirectoryUnreadable, 1, 0, "", "central directory unreadable, 1 entry recovered",
        "");
    // number is the count the end record claims and number2 the count found; claiming more is a
    // loss, while claiming fewer (next row) is only a note.
    row("end record claims more", Kind::CountDisagrees, 5, 3, "", "the end record claims 5 entries, only 3 found", "");
    row("end record counts fewer", Kind::CountDisagrees, 1, 3, "", "",
        "the end record counts 1 entry, 3 found, all listed");
    row("end damaged", Kind::EndDamaged, 0, 0, "", "", "end record damaged, read anyway");
    row("prepended", Kind::Prepended, 100, 0, "", "", "extra bytes before the archive, read anyway");
    row("multi-disk", Kind::MultiDisk, 0, 0, "", "", "claims to be part of a multi-part archive, read anyway");
    row("stopped", Kind::Stopped, 0, 0, "", "stopped after 0 files", "");
    row("format with no checksum", Kind::NoChecksum, 0, 0, "", "",
        "no checksum in this format: entries read whole, contents not verified");
    row("names encrypted", Kind::NamesEncrypted, 0, 0, "", "names are encrypted: nothing can be listed without the password",
        "");
    row("part missing", Kind::VolumeMissing, 0, 0, "b.7z.002", "part b.7z.002 is missing or could not be read", "");
    // The detail is a full path, but the note gives only its file name.
    row("later part", Kind::LaterVolume, 0, 0, "/d/b.7z.001", "", "part of b.7z.001, listed with it");
    // A Format outcome alone yields no loss line and no note.
    row("format alone says nothing", Kind::Format, UZ_FORMAT_TAR, UZ_FILTER_GZIP, "", "", "");
}

void TestArchiveAccount::archiveFactsAreSaid()
{
    QFETCH(int, kind);
    QFETCH(qint64, number);
    QFETCH(qint64, number2);
    QFETCH(QByteArray, detail);
    QFETCH(QString, loss);
    QFETCH(QString, note);
    UnzipOutcome o;
    o.kind = UnzipOutcome::Kind(kind);
    o.number = number;
    o.number2 = number2;
    o.detailText = detail;
    ArchiveAccount account("a.zip");
    account.addOutcome(o);
    QCOMPARE(account.lossLines(), loss.isEmpty() ? QStringList() : QStringList{loss});
    QCOMPARE(account.noteLines(), note.isEmpty() ? QStringList() : QStringList{note});
    QCOMPARE(account.outcomeCount(o.kind), 1);
    // Only a NamesEncoding outcome sets namesEncoding(); every other kind leaves it empty.
    QCOMPARE(account.namesEncoding(), o.kind == UnzipOutcome::Kind::NamesEncoding ? QString(detail) : QString());
}

void TestArchiveAccount::formatIsNamed_data()
{
    QTest::addColumn<bool>("reported");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("named");
    QTest::newRow("none reported") << false << 0 << 0 << "";
    QTest::newRow("zip") << true << int(UZ_FORMAT_ZIP) << int(UZ_FILTER_NONE) << "zip";
    QTest::newRow("7z") << true << int(UZ_FORMAT_7Z) << int(UZ_FILTER_NONE) << "7z";
    QTest::newRow("rar5") << true << int(UZ_FORMAT_RAR5) << int(UZ_FILTER_NONE) << "rar5";
    QTest::newRow("tar.gz") << true << int(UZ_FORMAT_TAR) << int(UZ_FILTER_GZIP) << "tar.gz";
    QTest::newRow("tar.Z") << true << int(UZ_FORMAT_TAR) << int(UZ_FILTER_COMPRESS) << "tar.Z";
    QTest::newRow("single xz file") << true << int(UZ_FORMAT_RAW) << int(UZ_FILTER_XZ) << "xz";
    // An unknown format value gives no name, but the account still counts as complete.
    QTest::newRow("a value this build does not know") << true << 999 << int(UZ_FILTER_NONE) << "";
}

void TestArchiveAccount::formatIsNamed()
{
    QFETCH(bool, reported);
    QFETCH(int, format);
    QFETCH(int, filter);
    QFETCH(QString, named);
    ArchiveAccount account("a");
    if (reported) {
        UnzipOutcome o;
        o.kind = UnzipOutcome::Kind::Format;
        o.number = format;
        o.number2 = filter;
        account.addOutcome(o);
    }
    // The result is set after any outcome, as a run would set it; a Format outcome never makes the
    // account incomplete.
    account.setResult(UZ_OK);
    QCOMPARE(account.format(), named);
    QVERIFY(account.complete());
}

void TestArchiveAccount::archiveOutcomesAreNotOverruledByTheResult_data()
{
    // The library's code for an archive it could not list is "no zip"; the
    // outcome it raised says what was really the matter.
    using Kind = UnzipOutcome::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("detail");
    QTest::addColumn<QString>("summary");
    QTest::newRow("names encrypted") << int(Kind::NamesEncrypted) << QByteArray()
                                     << "names are encrypted: nothing can be listed without the password";
    QTest::newRow("later part") << int(Kind::LaterVolume) << QByteArray("/d/b.part1.rar")
                                << "part of b.part1.rar, listed with it";
    QTest::newRow("part missing") << int(Kind::VolumeMissing) << QByteArray("b.z01")
                                  << "part b.z01 is missing or could not be read";
}

void TestArchiveAccount::archiveOutcomesAreNotOverruledByTheResult()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, detail);
    QFETCH(QString, summary);
    UnzipOutcome o;
    o.kind = UnzipOutcome::Kind(kind);
    o.detailText = detail;
    ArchiveAccount account("a");
    account.addOutcome(o);
    // UZ_NOZIP follows an outcome that already explains the failure, so notZip() must stay false
    // and the summary must be that outcome's line alone.
    account.setResult(UZ_NOZIP);
    QVERIFY(!account.notZip());
    QCOMPARE(account.summary(), summary);
}

QTEST_GUILESS_MAIN(TestArchiveAccount)
#include "tst_archiveaccount.moc"
