// Extracting a 300 MB entry streams it: the process's peak resident memory
// stays under 64 MB whatever the entry's size.

#include "LibraryRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <zip.h>

namespace {

// 300 MiB, far above the 64 MiB ceiling checked at the end, so holding the whole entry in memory
// anywhere would fail the test.
constexpr zip_uint64_t kEntrySize = 300ull << 20;

// Generates the entry on the fly, so building the archive needs no memory either.
zip_int64_t lines(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *pos = static_cast<zip_uint64_t *>(state);
    switch (cmd) {
    // `state` holds the read position in the generated entry; OPEN resets it so a reopened source
    // starts again from byte 0.
    case ZIP_SOURCE_OPEN:
        *pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Clamps each read to what is left of kEntrySize, so the read at the end returns 0 and
        // ends the entry.
        const zip_uint64_t n = std::min(len, kEntrySize - *pos);
        auto *out = static_cast<char *>(data);
        // Each byte depends only on its position: the letter advances about every 64/7 bytes, e.g.
        // positions 0 to 9 give 'a' and 10 gives 'b', so the data compresses without being
        // trivial.
        for (zip_uint64_t i = 0; i < n; ++i)
            out[i] = char('a' + ((*pos + i) * 7 / 64) % 26);
        *pos += n;
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = kEntrySize;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return 2 * sizeof(int);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        return -1;
    }
}

// ru_maxrss is the peak resident size of the whole process so far, in kilobytes on Linux, so it
// covers building the archive as well as extracting it.
long peakKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

class TestUnzip32Memory : public QObject {
    Q_OBJECT

private slots:
    void bigEntryStreams();
};

void TestUnzip32Memory::bigEntryStreams()
{
    QTemporaryDir dir(QStringLiteral("/dev/shm/qf_unzip32_mem_XXXXXX"));
    QVERIFY(dir.isValid());
    const QByteArray zipPath = QFile::encodeName(dir.filePath(QStringLiteral("big.zip")));
    int error = 0;
    zip_t *za = zip_open(zipPath.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(za);
    zip_uint64_t state = 0;
    zip_source_t *src = zip_source_function(za, lines, &state);
    QVERIFY(src);
    const zip_int64_t index = zip_file_add(za, "big.txt", src, 0);
    QVERIFY(index >= 0);
    // Level 1 deflate keeps building quick; extraction still has to inflate all 300 MiB.
    zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    QCOMPARE(zip_close(za), 0);

    LibraryRun run;
    const QString target = dir.filePath(QStringLiteral("out"));
    QCOMPARE(run.extract(dir.filePath(QStringLiteral("big.zip")), target), int(UZ_OK));
    QCOMPARE(QFileInfo(target + QStringLiteral("/big.txt")).size(), qint64(kEntrySize));
    const long peak = peakKiB();
    qInfo("peak resident memory: %ld KiB", peak);
    // 64 * 1024 KiB is the 64 MiB ceiling.
    QVERIFY2(peak < 64 * 1024, qPrintable(QString::number(peak)));
}

QTEST_GUILESS_MAIN(TestUnzip32Memory)
#include "tst_unzip32memory.moc"
