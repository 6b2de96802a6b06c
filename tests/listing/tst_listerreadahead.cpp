// A list of archives is read ahead archive by archive while the one before
// is extracted: listing them together gives exactly the rows, the order and
// the accounts of listing each one on its own.

#include "ListerProcess.h"
#include "ZipBuilder.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Twelve small files in three folders, like a typical small archive; every
// fifth archive also has a large one, every seventh a damaged entry.
QByteArray smallArchive(int n)
{
    QVector<RawEntry> entries;
    for (int i = 0; i < 12; ++i) {
        const QByteArray name = "dir" + QByteArray::number(i % 3) + "/f" + QByteArray::number(i) + ".txt";
        QByteArray data = "archive " + QByteArray::number(n) + " file " + QByteArray::number(i);
        entries << deflatedEntry(name, data.repeated(40 + i));
    }
    if (n % 5 == 0) {
        QRandomGenerator random{quint32(n)};
        QByteArray big(300000, '\0');
        for (char &c : big)
            c = char(random.generate());
        entries << storedEntry("big.bin", big);
    }
    if (n % 7 == 3)
        entries[4].crc ^= 1;
    return rawZip(entries);
}

// Many tiny files in many folders.
QByteArray wideArchive()
{
    QVector<RawEntry> entries;
    for (int i = 0; i < 3000; ++i)
        entries << deflatedEntry("w" + QByteArray::number(i % 100) + "/t" + QByteArray::number(i), "tiny");
    return rawZip(entries);
}

} // namespace

class TestListerReadAhead : public QObject {
    Q_OBJECT

private slots:
    void togetherAsAlone();
};

void TestListerReadAhead::togetherAsAlone()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_readahead_XXXXXX"));
    QStringList archives;
    for (int n = 0; n < 30; ++n) {
        const QString path = dir.filePath(QStringLiteral("s%1.zip").arg(n, 2, 10, QLatin1Char('0')));
        QVERIFY(writeFile(path, n == 12 ? wideArchive() : smallArchive(n)));
        archives << path;
    }
    QStringList aloneRows;
    QString aloneErr;
    for (const QString &archive : archives) {
        const ListerResult alone = runLister({archive});
        QVERIFY(alone.exitCode == 0 || alone.exitCode == 1);
        aloneRows << alone.lines;
        aloneErr += alone.err;
    }
    const ListerResult together = runLister(archives);
    QCOMPARE(together.exitCode, 1);  // the damaged entries
    QCOMPARE(together.lines.size(), 30 * 12 - 12 + 3000 + 6 - 4);
    QCOMPARE(together.lines, aloneRows);
    QCOMPARE(together.err, aloneErr);
}

QTEST_GUILESS_MAIN(TestListerReadAhead)
#include "tst_listerreadahead.moc"
