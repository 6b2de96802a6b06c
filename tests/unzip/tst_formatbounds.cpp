// Archives read through libarchive whose decoding must stay bounded (7z
// dictionaries, models and declared counts, judged before libarchive
// allocates them), and rar, rar5 and lha archives written byte by byte by
// make_stored.py (Debian's tools cannot make them): each entry's data checked.

#include "FormatTesting.h"

#include <QtEndian>

#include <zlib.h>

namespace {

QByteArray le(quint64 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char(value >> (8 * i));
    return out;
}

// A 7z number written in nine bytes, whatever its value.
QByteArray wide(quint64 value)
{
    return '\xFF' + le(value, 8);
}

// Replaces bytes of a 7z's (plain) header and makes its sizes and CRCs fit again.
bool patchHeader(QByteArray &archive, const QList<QPair<QByteArray, QByteArray>> &patches)
{
    const qsizetype start = 32 + qsizetype(qFromLittleEndian<quint64>(archive.constData() + 12));
    QByteArray header = archive.mid(start);
    for (const auto &patch : patches) {
        const qsizetype at = header.indexOf(patch.first);
        if (at < 0)
            return false;
        header.replace(at, patch.first.size(), patch.second);
    }
    archive = archive.left(start) + header;
    archive.replace(20, 8, le(quint64(header.size()), 8));
    archive.replace(28, 4, le(crc32(0, reinterpret_cast<const Bytef *>(header.constData()), uInt(header.size())), 4));
    archive.replace(8, 4, le(crc32(0, reinterpret_cast<const Bytef *>(archive.constData() + 12), 20), 4));
    return true;
}

} // namespace

class TestFormatBounds : public QObject, private ScratchFolder {
    Q_OBJECT
private slots:
    void init();
    void sevenZipDecodingIsBounded_data();
    void sevenZipDecodingIsBounded();
    void storedEntriesAreChecked_data();
    void storedEntriesAreChecked();
    void zipLzmaDictionaryBeyondTheDecodersLimit();
};

void TestFormatBounds::init()
{
    QF_REQUIRE_TOOLS("7zz", "python3");
    QVERIFY(renewScratch());
}

using Patches = QList<QPair<QByteArray, QByteArray>>;

void TestFormatBounds::sevenZipDecodingIsBounded_data()
{
    QTest::addColumn<QString>("options");  // 7zz's, over data.bin (4 MB of noise) and small.txt
    QTest::addColumn<qint64>("bound");     // DecodeMemory (0: the default)
    QTest::addColumn<Patches>("patches");  // to its plain header (-mhc=off)
    QTest::addColumn<int>("reason");       // a UZ_LARGE_ reason, or 0: both files listed
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("detail");
    const qint64 mib = 1 << 20;
    // 7-Zip shrinks a dictionary to the data (4 MiB here); the patches make
    // it what another maker may write.
    const QByteArray lzma4m("\x5D\x00\x00\x40\x00", 5);
    const QByteArray folder4m("\x0C\xE0\x06\x09\x3D", 5);  // the solid folder's 4000006 bytes
    // The header is compressed (the default): it is decoded to find the folders.
    QTest::newRow("dictionary filled past the bound") << "-m0=LZMA2:d=8m" << mib << Patches{} << int(UZ_LARGE_MEMORY)
                                                      << qint64(4000006)
                                                      << "needs 3.8 MiB of memory to decode: more than the 1 MiB allowed";
    QTest::newRow("a larger bound") << "-m0=LZMA2:d=8m" << 8 * mib << Patches{} << 0 << qint64(0) << "";
    QTest::newRow("a dictionary larger than the data") << "-mhc=off -m0=LZMA" << 5 * mib
                                                       << Patches{{lzma4m, "\x5D" + le(64 << 20, 4)}} << 0 << qint64(0)
                                                       << "";
    QTest::newRow("PPMd's model") << "-m0=PPMd:mem=16m" << 8 * mib << Patches{} << int(UZ_LARGE_MEMORY)
                                  << qint64(16 * mib) << "";
    // Three 64 KiB dictionaries fit; BCJ2's side streams, held whole, do
    // not: data.bin is then x86 calls, whose targets go to the call stream.
    QTest::newRow("BCJ2's side streams")
        << "-m0=BCJ2 -m1=LZMA:d=64k -m2=LZMA:d=64k -m3=LZMA:d=64k -mb0s0:1 -mb0s1:2 -mb0s2:3" << mib << Patches{}
        << int(UZ_LARGE_MEMORY) << qint64(-1) << "";
    QTest::newRow("3 GiB, the default bound")
        << "-mhc=off -m0=LZMA" << qint64(0)
        << Patches{{lzma4m, "\x5D" + le(quint64(3) << 30, 4)}, {folder4m, "\x0C" + wide(quint64(3) << 30)}}
        << int(UZ_LARGE_MEMORY) << (qint64(3) << 30) << "needs 3 GiB of memory to decode: more than the 2 GiB allowed";
    // Stored, a folder each: counts and sizes no header of 142 bytes describes.
    QTest::newRow("unpack size beyond any packing")
        << "-mhc=off -mx0" << qint64(0) << Patches{{QByteArray("\x0C\xE0\x00\x09\x3D", 5), "\x0C" + wide(quint64(1) << 50)}}
        << int(UZ_LARGE_DECLARED) << (qint64(1) << 50) << "";
    QTest::newRow("files") << "-mhc=off -mx0" << qint64(0) << Patches{{"\x05\x02", "\x05" + wide(quint64(1) << 40)}}
                           << int(UZ_LARGE_DECLARED) << (qint64(1) << 40) << "";
    QTest::newRow("folders") << "-mhc=off -mx0" << qint64(0)
                             << Patches{{QByteArray("\x0B\x02\x00", 3), "\x0B" + wide(quint64(1) << 32) + '\0'}}
                             << int(UZ_LARGE_DECLARED) << (qint64(1) << 32) << "";
}

void TestFormatBounds::sevenZipDecodingIsBounded()
{
    QFETCH(QString, options);
    QFETCH(qint64, bound);
    QFETCH(Patches, patches);
    QFETCH(int, reason);
    QFETCH(qint64, amount);
    QFETCH(QString, detail);
    const QByteArray data = options.startsWith(QLatin1String("-m0=BCJ2"))
                                ? QByteArray("\xE8\x00\x01\x00\x00", 5).repeated(800000)
                                : noise(4000000, 11);
    QVERIFY(testfiles::writeFile(path(QStringLiteral("data.bin")), data));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("small.txt")), "small\n"));
    QVERIFY(shell(root(), QStringLiteral("7zz a -bd %1 a.7z data.bin small.txt >/dev/null").arg(options)));
    if (!patches.isEmpty()) {
        QByteArray archive = testfiles::readAll(path(QStringLiteral("a.7z")));
        QVERIFY(patchHeader(archive, patches));
        QVERIFY(testfiles::writeFile(path(QStringLiteral("a.7z")), archive));
    }
    LibraryRun run;
    run.options.StoreNothing = 1;
    run.options.DecodeMemory = bound;
    const QString target = path(QStringLiteral("t"));
    const int rc = run.extract(path(QStringLiteral("a.7z")), target);
    if (reason == 0) {
        QVERIFY2(rc == UZ_OK, said(run).constData());
        QCOMPARE(testfiles::filesBelow(target), (QStringList{"data.bin", "small.txt"}));
        return;
    }
    QVERIFY2(run.outcomeCount(UZ_OUT_TOO_LARGE) == 1, said(run).constData());
    QCOMPARE(rc, int(UZ_BADERR));
    QCOMPARE(testfiles::filesBelow(target), QStringList());
    QCOMPARE(run.outcomeCount(UZ_OUT_EXTRACTED), 0);
    for (const RecordedOutcome &o : run.outcomes) {
        if (o.value.kind != UZ_OUT_TOO_LARGE)
            continue;
        QCOMPARE(int(o.value.number), reason);
        if (amount >= 0)
            QCOMPARE(o.value.number2, amount);
        else
            QVERIFY(o.value.number2 > bound);
        if (!detail.isEmpty())
            QCOMPARE(QString::fromUtf8(o.detail), detail);
    }
}

void TestFormatBounds::storedEntriesAreChecked_data()
{
    QTest::addColumn<QString>("archive");  // as make_stored.py writes it
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("files");
    const QStringList files = {"dir/hello.txt:6", "dir/ünï.txt:5", "empty.txt:0"};
    QTest::newRow("rar") << "a.rar" << int(UZ_FORMAT_RAR) << files;
    QTest::newRow("rar5") << "a5.rar" << int(UZ_FORMAT_RAR5) << files;
    QTest::newRow("lha") << "a.lzh" << int(UZ_FORMAT_LHA) << QStringList{"dir/hello.txt:6", "empty.txt:0"};
}

void TestFormatBounds::storedEntriesAreChecked()
{
    QFETCH(QString, archive);
    QFETCH(int, format);
    QFETCH(QStringList, files);
    QVERIFY(shell(root(), QStringLiteral("python3 " QF_SOURCE_DIR "/tests/unzip/make_stored.py .")));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    const QString target = path(QStringLiteral("t"));
    QCOMPARE(run.extract(path(archive), target), int(UZ_ERR));
    QVERIFY2(filesWithSizes(target) == files, said(run).constData());
    QCOMPARE(testfiles::readAll(target + QStringLiteral("/dir/hello.txt")), QByteArray("hello\n"));
    QVERIFY(QFileInfo(target + QStringLiteral("/dir")).isDir());
    QCOMPARE(run.outcomeCount(UZ_OUT_BAD_DATA), 1);  // bad.txt, the last
    QCOMPARE(run.outcomes.constFirst().value.kind, int(UZ_OUT_FORMAT));
    QCOMPARE(int(run.outcomes.constFirst().value.number), format);
}

// A zip's LZMA entry names a 1 GiB dictionary: decoded within the decoder's
// limit, since no match reaches further back than the entry's 4 MB.
void TestFormatBounds::zipLzmaDictionaryBeyondTheDecodersLimit()
{
    QByteArray text;  // compressible: 7-Zip stores what it cannot compress
    for (int i = 0; text.size() < 4000000; ++i)
        text += "line " + QByteArray::number(qint64(i) * 7919 % 100003) + '\n';
    QVERIFY(testfiles::writeFile(path(QStringLiteral("data.bin")), text));
    QVERIFY(shell(root(), QStringLiteral("7zz a -bd -tzip -mm=LZMA a.zip data.bin >/dev/null")));
    QByteArray zip = testfiles::readAll(path(QStringLiteral("a.zip")));
    const qsizetype data = 30 + qFromLittleEndian<quint16>(zip.constData() + 26) + qFromLittleEndian<quint16>(zip.constData() + 28);
    QCOMPARE(qFromLittleEndian<quint16>(zip.constData() + 8), quint16(14));  // LZMA
    zip.replace(data + 5, 4, le(quint64(1) << 30, 4));
    QVERIFY(testfiles::writeFile(path(QStringLiteral("a.zip")), zip));
    LibraryRun run;
    const QString target = path(QStringLiteral("t"));
    QVERIFY2(run.extract(path(QStringLiteral("a.zip")), target) == UZ_OK, said(run).constData());
    QCOMPARE(testfiles::readAll(target + QStringLiteral("/data.bin")), text);
}

QTEST_GUILESS_MAIN(TestFormatBounds)
#include "tst_formatbounds.moc"
