// The declared size of an entry bounds what the library writes for it,
// whatever its data holds: called directly, not through the lister, so the
// file kept (or not) can be read back.

#include "ZipBuilder.h"
#include "unzip32.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(RawEntry)

namespace {

QStringList g_messages;
int keepMessage(const char *text, unsigned long count)
{
    g_messages << QString::fromUtf8(text, int(count));
    return int(count);
}

} // namespace

class TestDeclaredSize : public QObject {
    Q_OBJECT
private slots:
    void declaredSizeBoundsWhatIsWritten_data();
    void declaredSizeBoundsWhatIsWritten();
};

void TestDeclaredSize::declaredSizeBoundsWhatIsWritten_data()
{
    QTest::addColumn<RawEntry>("entry");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QByteArray>("kept");  // the file's bytes; null: no file

    // A stored entry is copied by its compressed size when that is the
    // smaller (as Info-ZIP does) and checked by its CRC: the five bytes it
    // holds, with a warning, never 4 GiB.
    RawEntry liar = storedEntry("huge.bin", "small");
    liar.size = qint64(1) << 32;
    liar.zip64 = true;
    QTest::newRow("stored, 4 GiB claimed") << liar << int(UZ_WARN) << "" << QByteArray("small");
    // Deflated data that ends early fails its CRC or its length; nothing kept.
    RawEntry deflated = liar;
    deflated.method = 8;
    deflated.data = deflatedZeros(5);
    deflated.crc = crcOfZeros(qint64(1) << 32);
    QTest::newRow("deflated, 4 GiB claimed") << deflated << int(UZ_ERR) << "file not kept" << QByteArray();
    deflated.crc = crcOfZeros(5);
    QTest::newRow("deflated, 4 GiB claimed, CRC of what is held")
        << deflated << int(UZ_ERR) << "length differs from the declared size" << QByteArray();
    const RawEntry bomb = zeroBomb();
    QTest::newRow("inflates past its size") << bomb << int(UZ_ERR) << "more data than the declared size"
                                            << QByteArray();
    RawEntry nulls = bomb;
    nulls.data = QByteArray(1 << 20, '\0');
    QTest::newRow("compressed data all zeros") << nulls << int(UZ_ERR) << "file not kept" << QByteArray();
}

void TestDeclaredSize::declaredSizeBoundsWhatIsWritten()
{
    QFETCH(RawEntry, entry);
    QFETCH(int, code);
    QFETCH(QString, why);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir("/dev/shm/qf-hostile-XXXXXX");
    const QByteArray archive = QFile::encodeName(dir.filePath("a.zip"));
    const QString target = dir.filePath("out");
    QFile f(QFile::decodeName(archive));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(rawZip({entry}));
    f.close();

    const QByteArray targetName = QFile::encodeName(target);
    DCL options {};
    options.UseFolderNames = 1;
    options.OverwriteAll = 1;
    options.lpszZipFN = archive.constData();
    options.lpszExtractDir = targetName.constData();
    USERFUNCTIONS callbacks {};
    callbacks.print = keepMessage;
    g_messages.clear();
    const int rc = Wiz_SingleEntryUnzip(0, nullptr, 0, nullptr, &options, &callbacks);
    const QString said = g_messages.join('\n');
    QVERIFY2(rc == code, qPrintable(QStringLiteral("%1: %2").arg(rc).arg(said)));
    QVERIFY2(said.contains(why), qPrintable(said));
    const QStringList written = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (kept.isNull()) {
        QCOMPARE(written, QStringList());
    } else {
        QCOMPARE(written, QStringList{QString::fromUtf8(entry.name)});
        QFile out(target + "/" + written.first());
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), kept);
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"a.zip", "out"}));
}

QTEST_GUILESS_MAIN(TestDeclaredSize)
#include "tst_declaredsize.moc"
