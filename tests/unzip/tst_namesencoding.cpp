// Names written without the UTF-8 flag in their makers' code pages: read
// once per archive, from what a detector makes of all of them, the user's
// language or the caller's choice, and created under those names.

#include "LibraryRun.h"
#include "TestFiles.h"
#include "ZipBuilder.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// `iconvName` is the raw name the outcome reports, `commonName` its detail text, and `how` tells
// whether it was detected, taken from the language or chosen.
struct Outcome {
    QByteArray iconvName;
    QByteArray commonName;
    int how = 0;
};
// The callback receives only the outcome pointer, so results are collected in this global.
QList<Outcome> g_outcomes;

void onOutcome(const UzOutcome *o)
{
    // Only names-encoding outcomes are kept. The raw name is copied with its given length, while
    // the detail is read up to its NUL.
    if (o->kind == UZ_OUT_NAMES_ENCODING)
        g_outcomes.append({QByteArray(o->rawName, int(o->rawNameLength)), QByteArray(o->detail), int(o->number)});
}

// Extracts the archive, storing nothing, with the locale variables set to
// `locale` and the names encoding `choice`; returns the files made.
QStringList extractedNames(const QString &zip, const QString &target, const QByteArray &locale,
                           const QByteArray &choice)
{
    // LC_ALL overrides LC_CTYPE and LANG, so all three are set so that no inherited value wins.
    qputenv("LC_ALL", locale);
    qputenv("LC_CTYPE", locale);
    qputenv("LANG", locale);
    const QByteArray zipName = QFile::encodeName(zip);
    const QByteArray targetName = QFile::encodeName(target);
    DCL options{};
    // The encoded names are locals that live until the function returns, so the pointers stay
    // valid through the call.
    options.lpszZipFN = zipName.constData();
    options.lpszExtractDir = targetName.constData();
    options.UseFolderNames = 1;
    options.StoreNothing = 1;
    options.MessageLevel = 2;
    // A null choice asks for automatic handling, as the data column notes.
    options.lpszNamesEncoding = choice.isNull() ? nullptr : choice.constData();
    USERFUNCTIONS callbacks{};
    callbacks.outcome = &onOutcome;
    // Cleared before each run, so the outcome checks see this run only.
    g_outcomes.clear();
    const int rc = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    // The variables are unset again so later rows and tests start without them.
    qunsetenv("LC_ALL");
    qunsetenv("LC_CTYPE");
    qunsetenv("LANG");
    if (rc != UZ_OK && rc != UZ_WARN)
        return {QStringLiteral("result %1").arg(rc)};
    return testfiles::filesBelow(target);
}

// Each list is written in a legacy code page by the rows below; folders in the names test that the
// '/' separators survive decoding.
const QStringList kRussian = {QStringLiteral("Документы/Отчёт за 2023 год.docx"),
                              QStringLiteral("Документы/Счета/Январь.xlsx"),
                              QStringLiteral("Фото/Лето на даче.jpg")};
const QStringList kJapanese = {QStringLiteral("資料/会議の議事録.txt"), QStringLiteral("写真/夏休みの思い出.jpg"),
                               QStringLiteral("資料/予定表.xls")};
const QStringList kChinese = {QStringLiteral("资料/会议记录.txt"), QStringLiteral("照片/暑假回忆.jpg"),
                              QStringLiteral("报告/年度总结.docx")};
const QStringList kTaiwanese = {QStringLiteral("資料/會議記錄.txt"), QStringLiteral("照片/暑假回憶.jpg"),
                                QStringLiteral("報告/年度總結.docx")};
const QStringList kKorean = {QStringLiteral("자료/회의록.txt"), QStringLiteral("사진/여름방학.jpg"),
                             QStringLiteral("보고서/연간요약.docx")};
const QStringList kGreek = {QStringLiteral("Έγγραφα/Αναφορά για το 2023.docx"),
                            QStringLiteral("Φωτογραφίες/Καλοκαίρι στο χωριό.jpg")};
const QStringList kPolish = {QStringLiteral("Dokumenty/Sprawozdanie końcowe.docx"),
                             QStringLiteral("Zdjęcia/Wakacje nad morzem, żółć.jpg")};
const QStringList kTurkish = {QStringLiteral("Belgeler/Yıllık rapor ağaç.docx"),
                              QStringLiteral("Fotoğraflar/İstanbul gezisi çok güzel.jpg")};
const QStringList kGerman = {QStringLiteral("Größenübersicht.txt"), QStringLiteral("Änderungen/Übersicht für März.doc")};
// Shift-JIS spells each of these with 0x5C ("\") as its second byte.
const QStringList kTrailBackslash = {QStringLiteral("表/ソフト.txt"), QStringLiteral("能力/表計算.xls"),
                                     QStringLiteral("ソース/能.txt")};

// GBK spells these with 0x5C as the second byte.
const QStringList kGbkTrailBackslash = {QStringLiteral("资料/禱告.txt"), QStringLiteral("照片/籠子里的鸟.jpg"),
                                        QStringLiteral("淺滩/说明.txt")};

} // namespace

class TestNamesEncoding : public QObject {
    Q_OBJECT

private slots:
    void legacyNames_data();
    void legacyNames();
    void namesThatReadRightStayAsTheyAre_data();
    void namesThatReadRightStayAsTheyAre();
    void decodedNamesKeepThePathRules();
};

// Rows pair a list of names with the code page it is written in, plus the locale and the caller's
// choice.
void TestNamesEncoding::legacyNames_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("choice");  // null: automatic
    QTest::addColumn<QByteArray>("readAs");  // the outcome's iconv name
    QTest::addColumn<int>("how");

    // C.UTF-8 gives no language hint, so rows using it depend on detection or the choice.
    const QByteArray c("C.UTF-8");
    const int detected = UZ_NAMES_DETECTED, language = UZ_NAMES_LANGUAGE, chosen = UZ_NAMES_CHOSEN;
    // Where the locale matches, most rows still expect detected. Greek CP737, Turkish CP857 and
    // German CP850 expect the language instead.
    QTest::newRow("cp866 detected") << kRussian << QByteArray("CP866") << c << QByteArray() << QByteArray("CP866") << detected;
    QTest::newRow("cp866 ru") << kRussian << QByteArray("CP866") << QByteArray("ru_RU.UTF-8") << QByteArray() << QByteArray("CP866") << detected;
    QTest::newRow("koi8-r detected") << kRussian << QByteArray("KOI8-R") << c << QByteArray() << QByteArray("KOI8-R") << detected;
    QTest::newRow("cp932 detected") << kJapanese << QByteArray("CP932") << c << QByteArray() << QByteArray("CP932") << detected;
    QTest::newRow("cp932 ja") << kJapanese << QByteArray("CP932") << QByteArray("ja_JP.UTF-8") << QByteArray() << QByteArray("CP932") << detected;
    QTest::newRow("cp936 detected") << kChinese << QByteArray("CP936") << c << QByteArray() << QByteArray("CP936") << detected;
    QTest::newRow("cp936 zh_CN") << kChinese << QByteArray("CP936") << QByteArray("zh_CN.UTF-8") << QByteArray() << QByteArray("CP936") << detected;
    QTest::newRow("cp950 detected") << kTaiwanese << QByteArray("CP950") << c << QByteArray() << QByteArray("CP950") << detected;
    QTest::newRow("cp950 zh_TW") << kTaiwanese << QByteArray("CP950") << QByteArray("zh_TW.UTF-8") << QByteArray() << QByteArray("CP950") << detected;
    QTest::newRow("cp949 detected") << kKorean << QByteArray("CP949") << c << QByteArray() << QByteArray("CP949") << detected;
    QTest::newRow("cp949 ko") << kKorean << QByteArray("CP949") << QByteArray("ko_KR.UTF-8") << QByteArray() << QByteArray("CP949") << detected;
    QTest::newRow("cp737 el") << kGreek << QByteArray("CP737") << QByteArray("el_GR.UTF-8") << QByteArray() << QByteArray("CP737") << language;
    QTest::newRow("cp852 detected") << kPolish << QByteArray("CP852") << c << QByteArray() << QByteArray("CP852") << detected;
    QTest::newRow("cp852 pl") << kPolish << QByteArray("CP852") << QByteArray("pl_PL.UTF-8") << QByteArray() << QByteArray("CP852") << detected;
    QTest::newRow("cp857 tr") << kTurkish << QByteArray("CP857") << QByteArray("tr_TR.UTF-8") << QByteArray() << QByteArray("CP857") << language;
    QTest::newRow("cp850 de") << kGerman << QByteArray("CP850") << QByteArray("de_DE.UTF-8") << QByteArray() << QByteArray("CP850") << language;
    QTest::newRow("0x5C trail bytes detected") << kTrailBackslash << QByteArray("CP932") << c << QByteArray() << QByteArray("CP932") << detected;
    QTest::newRow("0x5C trail bytes ja") << kTrailBackslash << QByteArray("CP932") << QByteArray("ja_JP.UTF-8") << QByteArray() << QByteArray("CP932") << detected;
    QTest::newRow("0x5C trail bytes gbk zh_CN") << kGbkTrailBackslash << QByteArray("CP936") << QByteArray("zh_CN.UTF-8") << QByteArray() << QByteArray("CP936") << detected;
    // A choice wins over both detection and the locale. It is matched in any case, and the outcome
    // reports the upper-case name.
    QTest::newRow("cp737 chosen") << kGreek << QByteArray("CP737") << c << QByteArray("CP737") << QByteArray("CP737") << chosen;
    QTest::newRow("cp857 chosen, any case") << kTurkish << QByteArray("CP857") << c << QByteArray("cp857") << QByteArray("CP857") << chosen;
    QTest::newRow("chosen over the language") << kRussian << QByteArray("KOI8-R") << QByteArray("ru_RU.UTF-8") << QByteArray("KOI8-R") << QByteArray("KOI8-R") << chosen;
}

void TestNamesEncoding::legacyNames()
{
    QFETCH(QStringList, names);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, choice);
    QFETCH(QByteArray, readAs);
    QFETCH(int, how);

    // legacyNamesZip writes every name in `encoding` without the UTF-8 flag.
    const QByteArray bytes = legacyNamesZip(names, encoding.constData());
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(writeFile(zip, bytes));
    QStringList expected = names;
    // The created files are compared with the names in sorted order.
    expected.sort();
    QCOMPARE(extractedNames(zip, dir.filePath(QStringLiteral("out")), locale, choice), expected);
    // One outcome for the whole archive, not one per name.
    QCOMPARE(g_outcomes.size(), 1);
    QCOMPARE(g_outcomes[0].iconvName, readAs);
    QCOMPARE(g_outcomes[0].how, how);
}

void TestNamesEncoding::namesThatReadRightStayAsTheyAre_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<quint16>("flags");
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("expected");

    // NFD spells é as 'e' plus a combining acute accent. This is valid UTF-8 without the flag, and
    // it must stay as written.
    const QByteArray nfd = QStringLiteral("Re\u0301sume\u0301/Ü.txt").toUtf8();
    // These CP437 names must read as CP437 under the C and English locales.
    const QByteArray german = inCodePage(QStringLiteral("Änderungen/Größenübersicht für März.txt"), "CP437");
    const QByteArray french = inCodePage(QStringLiteral("Noël/Crème brûlée à la façon.doc"), "CP437");
    QTest::newRow("ascii, ru") << QByteArray("docs/a b.txt") << quint16(0) << QByteArray("ru_RU.UTF-8")
                               << QStringLiteral("docs/a b.txt");
    // 0x0800 is general-purpose bit 11, the UTF-8 flag.
    QTest::newRow("utf-8 flagged, ja") << QStringLiteral("資料/会議.txt").toUtf8() << quint16(0x0800)
                                       << QByteArray("ja_JP.UTF-8") << QStringLiteral("資料/会議.txt");
    QTest::newRow("utf-8 unflagged nfd, ru") << nfd << quint16(0) << QByteArray("ru_RU.UTF-8")
                                             << QString::fromUtf8(nfd);
    QTest::newRow("cp437 german, C") << german << quint16(0) << QByteArray("C.UTF-8")
                                     << QStringLiteral("Änderungen/Größenübersicht für März.txt");
    QTest::newRow("cp437 german, en") << german << quint16(0) << QByteArray("en_US.UTF-8")
                                      << QStringLiteral("Änderungen/Größenübersicht für März.txt");
    QTest::newRow("cp437 french, C") << french << quint16(0) << QByteArray("C.UTF-8")
                                     << QStringLiteral("Noël/Crème brûlée à la façon.doc");
}

void TestNamesEncoding::namesThatReadRightStayAsTheyAre()
{
    QFETCH(QByteArray, name);
    QFETCH(quint16, flags);
    QFETCH(QByteArray, locale);
    QFETCH(QString, expected);

    // Each row is one stored entry with content "x", with its flags replaced by the row's.
    RawEntry e = storedEntry(name, "x");
    e.flags = flags;
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(writeFile(zip, rawZip({e})));
    QCOMPARE(extractedNames(zip, dir.filePath(QStringLiteral("out")), locale, QByteArray()),
             QStringList{expected});
    // None of these names raises a names-encoding outcome.
    QVERIFY(g_outcomes.isEmpty());
}

void TestNamesEncoding::decodedNamesKeepThePathRules()
{
    // "../" and a root before a name that only its code page makes legible.
    RawEntry up = storedEntry("../" + inCodePage(QStringLiteral("Отчёт.txt"), "CP866"), "x");
    RawEntry root = storedEntry("/" + inCodePage(QStringLiteral("Документы/Январь.txt"), "CP866"), "x");
    // With flags 0, neither name is marked UTF-8, so both go through the CP866 choice.
    up.flags = root.flags = 0;
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("a.zip"));
    QVERIFY(writeFile(zip, rawZip({up, root})));
    // The "../" and the leading '/' are both dropped, and the decoded names land directly inside
    // the target.
    const QStringList expected = {QStringLiteral("Документы/Январь.txt"), QStringLiteral("Отчёт.txt")};
    QCOMPARE(extractedNames(zip, dir.filePath(QStringLiteral("out/in")), "C.UTF-8", "CP866"), expected);
    // Exactly two files exist under out, the target's parent, so "../" did not place anything
    // beside out/in.
    QCOMPARE(testfiles::filesBelow(dir.filePath(QStringLiteral("out"))).size(), 2);
}

QTEST_GUILESS_MAIN(TestNamesEncoding)
#include "tst_namesencoding.moc"
