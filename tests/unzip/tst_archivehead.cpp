// Whether a file's content starts an archive, however its first bytes come
// in (one byte at a time, a tar's header split before its magic, an iso's
// 32 KiB in blocks), and that the bytes held once it does are the whole
// content, the chunk it was decided in included.

#include "InnerArchive.h"

#include <QDir>
#include <QTest>

#include <zlib.h>

namespace {

QByteArray tarHead()
{
    QByteArray block(512, '\0');
    block.replace(0, 9, "hello.txt");
    block.replace(257, 6, QByteArray("ustar\0", 6));
    return block + QByteArray(1024, 'x');
}

QByteArray isoHead()
{
    QByteArray image(40000, '\0');
    image[32768] = '\1';
    image.replace(32769, 5, "CD001");
    return image;
}

} // namespace

class TestArchiveHead : public QObject {
    Q_OBJECT

private slots:
    void decides_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("chunk");      // bytes given at a time
        QTest::addColumn<bool>("declared");  // its size known beforehand
        QTest::addColumn<bool>("archive");

        const QByteArray text = QByteArray("plain text, no archive\n").repeated(2000);
        QTest::newRow("tar, 100-byte reads") << tarHead() << 100 << true << true;
        QTest::newRow("tar, 1-byte reads") << tarHead() << 1 << true << true;
        QTest::newRow("tar, size unknown") << tarHead() << 200 << false << true;
        QTest::newRow("iso, 4 KiB reads") << isoHead() << 4096 << true << true;
        QTest::newRow("iso, size unknown") << isoHead() << 4096 << false << true;
        QTest::newRow("iso cut before its signature") << isoHead().left(32770) << 4096 << true << false;
        QTest::newRow("zip, 3-byte reads") << QByteArray("PK\x03\x04", 4) + text << 3 << true << true;
        QTest::newRow("gzip in one read") << QByteArray("\x1F\x8B\x08\0", 4) + text << 65536 << true << true;
        QTest::newRow("text") << text << 4096 << true << false;
        QTest::newRow("text, size unknown") << text << 4096 << false << false;
        QTest::newRow("short text") << QByteArray("BZ") << 1 << true << false;
    }

    void decides()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, chunk);
        QFETCH(bool, declared);
        QFETCH(bool, archive);

        NestShared shared;
        shared.budgetLeft = uint64_t(1) << 30;
        ContentLook::Holding holding;
        holding.shared = &shared;
        holding.targetFolder = QDir::tempPath().toStdString();
        ContentLook look(declared ? uint64_t(content.size()) : UINT64_MAX, holding);
        for (int at = 0; at < content.size(); at += chunk)
            look.feed(content.constData() + at, size_t(qMin(chunk, int(content.size()) - at)));
        look.end();
        QCOMPARE(look.archive(), archive);
        QCOMPARE(look.held() != nullptr, archive);
        if (!archive)
            return;
        QVERIFY(look.held()->usable());
        QCOMPARE(look.held()->size(), uint64_t(content.size()));
        QCOMPARE(look.held()->crc(), uint32_t(crc32(0, reinterpret_cast<const Bytef *>(content.constData()),
                                                     uInt(content.size()))));
    }
};

QTEST_GUILESS_MAIN(TestArchiveHead)
#include "tst_archivehead.moc"
