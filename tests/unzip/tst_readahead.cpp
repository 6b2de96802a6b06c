// Entries read and checked ahead on other threads give, for every entry
// the extraction takes, the verdict and length of that very entry: with
// one or several workers, windows from one slot to all entries, entries
// taken all or only some, and reading abandoned part way. A reader that
// hands headers and bytes over gives each entry its own, whatever the
// windows. The library is compiled in, so the test can drive the reading
// itself. (Other formats read along: tst_readalong.)

#include "ZipBuilder.h"
#include "lib/ArchiveView.h"
#include "lib/ReadAhead.h"
#include "lib/ZipDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

struct Expected {
    CheckVerdict verdict;
    uint64_t length;
};

// 300 entries, stored (even) and deflated (odd), every fourth large; by
// the last digit of the index some carry a wrong CRC (3), a declared size
// one too large (5) or too small (7), or a deflate stream cut in half (9).
QByteArray mixedArchive(QVector<Expected> &expected)
{
    QVector<RawEntry> entries;
    for (int i = 0; i < 300; ++i) {
        QByteArray data = "entry " + QByteArray::number(i).repeated(i % 13 + 1);
        if (i % 4 == 1) {
            QRandomGenerator random{quint32(i)};
            data.resize(100000);
            for (char &c : data)
                c = char('a' + random.bounded(4));
        }
        const QByteArray name = "f" + QByteArray::number(i);
        RawEntry e = i % 2 ? deflatedEntry(name, data) : storedEntry(name, data);
        Expected x{CheckVerdict::Passed, uint64_t(data.size())};
        switch (i % 10) {
        case 3: e.crc ^= 1; x.verdict = CheckVerdict::CrcMismatch; break;
        case 5: e.size = data.size() + 1; x.verdict = CheckVerdict::TooShort; break;
        case 7: e.size = data.size() - 1; x.verdict = CheckVerdict::TooLong; break;
        case 9: e.data = e.data.left(e.data.size() / 2); x.verdict = CheckVerdict::StreamFailed; break;
        default: break;
        }
        entries << e;
        expected << x;
    }
    return rawZip(entries);
}

class Archive {
public:
    bool open(const QString &path)
    {
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        size = uint64_t(QFileInfo(path).size());
        ArchiveView view;
        if (fd < 0 || !view.setUp(fd, size, ViewPlan()))
            return false;
        entries = readZipDirectory(view, fd, size).entries;
        return true;
    }
    ~Archive()
    {
        if (fd >= 0)
            ::close(fd);
    }
    std::vector<char> all() const { return std::vector<char>(entries.size(), 1); }

    int fd = -1;
    uint64_t size = 0;
    std::vector<ZipEntry> entries;
};

// Whether the result is that of entry i: read elsewhere, or its verdict
// (and its length when it passed).
QString mismatch(const ReadAhead::Result &r, size_t i, const Expected &x)
{
    if (r.fallback)
        return QString();
    if (r.verdict != x.verdict)
        return QStringLiteral("entry %1: verdict %2, expected %3").arg(i).arg(int(r.verdict)).arg(int(x.verdict));
    if (r.verdict == CheckVerdict::Passed && r.length != x.length)
        return QStringLiteral("entry %1: length %2, expected %3").arg(i).arg(r.length).arg(x.length);
    if (r.verdict != CheckVerdict::Passed && r.error.empty())
        return QStringLiteral("entry %1: failed without words").arg(i);
    return QString();
}

// Entry i: a header naming it, then bytes of its own, a few blocks of them.
QByteArray handedBytes(size_t i)
{
    QByteArray bytes(int(i * 7919 % 5000), Qt::Uninitialized);
    for (int k = 0; k < bytes.size(); ++k)
        bytes[k] = char(i * 31 + size_t(k));
    return bytes;
}

struct NumberedHeader : ReadAhead::Header {
    size_t index = 0;
};

class HandingReader final : public ReadAhead::Reader {
public:
    explicit HandingReader(size_t count) : m_count(count) {}
    ReadAhead::Result read(size_t index, ReadAhead::Handover &handover) override
    {
        auto header = std::make_unique<NumberedHeader>();
        header->index = index;
        handover.announce(std::move(header));
        const QByteArray bytes = handedBytes(index);
        ReadAhead::Result r;
        r.verdict = CheckVerdict::Passed;
        for (int at = 0; at < bytes.size(); at += 700) {
            if (!handover.pass(bytes.constData() + at, size_t(std::min(700, int(bytes.size()) - at)))) {
                r.verdict = CheckVerdict::Stopped;
                break;
            }
        }
        r.length = uint64_t(bytes.size());
        r.last = index + 1 == m_count;
        return r;
    }

private:
    size_t m_count;
};

} // namespace

class TestReadAhead : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyResultWhenReadFirst();
    void resultsOfTheirOwnEntries_data();
    void resultsOfTheirOwnEntries();
    void coversOnlyWhatItReads();
    void abandonedPartWay();
    void handedOverToTheirOwnEntries_data();
    void handedOverToTheirOwnEntries();

private:
    QTemporaryDir m_dir{QStringLiteral("/dev/shm/qf_readahead_XXXXXX")};
    QString m_zip;
    QVector<Expected> m_expected;
};

void TestReadAhead::initTestCase()
{
    m_zip = m_dir.filePath(QStringLiteral("mixed.zip"));
    QVERIFY(writeFile(m_zip, mixedArchive(m_expected)));
}

// Run to its end before anything is taken (as an archive read while the
// one before is extracted): every entry has its own result.
void TestReadAhead::everyResultWhenReadFirst()
{
    Archive a;
    QVERIFY(a.open(m_zip));
    QCOMPARE(a.entries.size(), size_t(m_expected.size()));
    ReadAhead ahead(a.fd, a.size, a.entries, a.all(), 0, a.entries.size());
    ahead.work();
    for (size_t i = 0; i < a.entries.size(); ++i) {
        const ReadAhead::Result r = ahead.take(i);
        QVERIFY2(!r.fallback, qPrintable(QString::number(i)));
        const QString wrong = mismatch(r, i, m_expected[int(i)]);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

void TestReadAhead::resultsOfTheirOwnEntries_data()
{
    QTest::addColumn<unsigned>("threads");
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("step");  // every step-th entry is taken
    for (const unsigned threads : {1u, 2u, 3u}) {
        for (const int window : {1, 4, 1024}) {
            for (const int step : {1, 3}) {
                QTest::addRow("%u threads, window %d, every %d", threads, window, step) << threads << window << step;
            }
        }
    }
}

// Workers of its own, racing the taker: whatever was read ahead is the
// taken entry's result, never a neighbour's.
void TestReadAhead::resultsOfTheirOwnEntries()
{
    QFETCH(unsigned, threads);
    QFETCH(int, window);
    QFETCH(int, step);
    Archive a;
    QVERIFY(a.open(m_zip));
    ReadAhead ahead(a.fd, a.size, a.entries, a.all(), threads, size_t(window));
    for (size_t i = 0; i < a.entries.size(); i += size_t(step)) {
        QVERIFY(ahead.covers(i));
        const QString wrong = mismatch(ahead.take(i), i, m_expected[int(i)]);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

// Only the entries it was given, and none once it is told to start no
// more: the rest are the extraction's.
void TestReadAhead::coversOnlyWhatItReads()
{
    Archive a;
    QVERIFY(a.open(m_zip));
    std::vector<char> firstTen(a.entries.size(), 0);
    std::fill(firstTen.begin(), firstTen.begin() + 10, 1);
    ReadAhead ahead(a.fd, a.size, a.entries, firstTen, 0, a.entries.size());
    ahead.work();
    ahead.stopStarting();
    for (size_t i = 0; i < a.entries.size(); ++i)
        QCOMPARE(ahead.covers(i), i < 10);
    for (size_t i = 0; i < 10; ++i) {
        const ReadAhead::Result r = ahead.take(i);
        QVERIFY(!r.fallback);
        const QString wrong = mismatch(r, i, m_expected[int(i)]);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    ReadAhead stopped(a.fd, a.size, a.entries, a.all(), 0, a.entries.size());
    stopped.stopStarting();
    stopped.work();
    QCOMPARE(stopped.end(), size_t(0));
    QVERIFY(!stopped.covers(0));
}

// An extraction that ends early: what is taken after is still right or
// left to the extraction, and the workers end.
void TestReadAhead::abandonedPartWay()
{
    Archive a;
    QVERIFY(a.open(m_zip));
    auto ahead = std::make_unique<ReadAhead>(a.fd, a.size, a.entries, a.all(), 2, 8);
    for (size_t i = 0; i < 20; ++i)
        QVERIFY(mismatch(ahead->take(i), i, m_expected[int(i)]).isEmpty());
    ahead->abandon();
    for (size_t i = 20; i < 40; ++i)
        QVERIFY(mismatch(ahead->take(i), i, m_expected[int(i)]).isEmpty());
    ahead.reset();
}

void TestReadAhead::handedOverToTheirOwnEntries_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("byteWindow");
    QTest::addColumn<int>("bytesTakenEvery");  // the bytes of every n-th entry are taken, the rest dropped
    QTest::addColumn<int>("abandonAt");        // -1: never
    for (const int window : {1, 3, 64})
        for (const int byteWindow : {1, 1000, 100000})
            QTest::addRow("window %d, %d bytes", window, byteWindow) << window << byteWindow << 1 << -1;
    QTest::newRow("bytes of every third taken") << 4 << 1500 << 3 << -1;
    QTest::newRow("abandoned with bytes waiting") << 8 << 2000 << 2 << 40;
}

// One worker handing headers and bytes over, racing the taker: each entry
// gets its own header and bytes in order, and a worker waiting for room
// ends when the reading is abandoned.
void TestReadAhead::handedOverToTheirOwnEntries()
{
    QFETCH(int, window);
    QFETCH(int, byteWindow);
    QFETCH(int, bytesTakenEvery);
    QFETCH(int, abandonAt);
    const size_t count = 200;
    auto make = [count](const std::atomic<bool> &) { return std::make_unique<HandingReader>(count); };
    ReadAhead ahead(make, {}, SIZE_MAX, 1, size_t(window), size_t(byteWindow), true);
    for (size_t i = 0; i < count; ++i) {
        if (int(i) == abandonAt) {
            ahead.abandon();
            return;
        }
        const std::unique_ptr<ReadAhead::Header> header = ahead.takeHeader(i);
        QVERIFY(header);
        QCOMPARE(static_cast<const NumberedHeader &>(*header).index, i);
        if (i % size_t(bytesTakenEvery) == 0) {
            QByteArray got;
            std::vector<char> block;
            while (ahead.takeBytes(i, block))
                got.append(block.data(), qsizetype(block.size()));
            QCOMPARE(got, handedBytes(i));
        }
        const ReadAhead::Result r = ahead.take(i);
        QCOMPARE(r.verdict, CheckVerdict::Passed);
        QCOMPARE(r.length, uint64_t(handedBytes(i).size()));
        QCOMPARE(r.last, i + 1 == count);
    }
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
