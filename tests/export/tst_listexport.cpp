// Putting the text forms on the clipboard and in files.

#include "TestFiles.h"
#include "ErrorReport.h"
#include "FakeUi.h"
#include "ListExport.h"
#include "ListModels.h"

#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {
using testfiles::readAll;
using testfiles::writeFile;

// The file form of the example list: every line is padded to 26 characters before its TAB and
// CRLF, so "File(s)" (7) gets 19 spaces, "C:\z\a.zip\x.txt" (16) gets 10 and "C:\z\b.zip\y" (12)
// gets 14.
const QByteArray kExampleFile = QByteArray("File(s)") + QByteArray(19, ' ') + "\t\r\n"
                                + "C:\\z\\a.zip\\x.txt" + QByteArray(10, ' ') + "\t\r\n"
                                + "C:\\z\\b.zip\\y" + QByteArray(14, ' ') + "\t\r\n";

// Limits the size of any file this process writes, so that writing fails
// even for root. SIGXFSZ is ignored so the write returns EFBIG instead.
class FileSizeLimit {
public:
    // Only the soft limit is lowered and the hard limit is kept as it was, so no privilege is
    // needed; if setrlimit still fails, ok() stays false and the caller skips the test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // SIGXFSZ must be ignored because its default action ends the process as soon as a write
        // passes the limit; the old handler is kept to be put back.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Puts back both the old limits and the old handler, so only the scope holding this object
    // writes under the limit.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};
} // namespace

class TestListExport : public QObject {
    Q_OBJECT
private slots:
    void clipboardGetsTheClipboardForm();
    void fileHoldsExactBytes();
    void fileOfEmptyListHoldsHeaderLine();
    void fileIsUtf8WithoutByteOrderMark();
    void existingFileIsReplacedWhole();
    void failedWriteKeepsOldFile();
    void uncreatableFileFails();
    void rowsRemovedWhileSavingFailWithoutTouchingFile();
    void plainRowsSaved();
};

void TestListExport::clipboardGetsTheClipboardForm()
{
    FakeUi fake;
    QScopedPointer<QStandardItemModel> list(exampleResults());
    CopyListToClipboard(*list);
    QCOMPARE(fake.clipboardWrites, 1);
    // Unlike the file form, the clipboard form has no header line, no padding and no TABs, and one
    // copy makes exactly one clipboard write.
    QCOMPARE(fake.clipboard, QStringLiteral("C:\\z\\a.zip\\x.txt\r\nC:\\z\\b.zip\\y\r\n"));
}

void TestListExport::fileHoldsExactBytes()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("out.txt");
    QScopedPointer<QStandardItemModel> list(exampleResults());
    SaveListToTextFile(*list, path);
    QCOMPARE(readAll(path), kExampleFile);
}

void TestListExport::fileOfEmptyListHoldsHeaderLine()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("empty.txt");
    QScopedPointer<QStandardItemModel> list(makeList({"File(s)"}, {}));
    SaveListToTextFile(*list, path);
    // With no rows the header alone sets the width, so it is written unpadded: 7 characters, then
    // TAB and CRLF.
    QCOMPARE(readAll(path), QByteArray("File(s)\t\r\n"));
}

void TestListExport::fileIsUtf8WithoutByteOrderMark()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("u.txt");
    QScopedPointer<QStandardItemModel> list(makeList({"File(s)"}, {{{QStringLiteral(u"/z/ä€.zip/x")}, true}}));
    SaveListToTextFile(*list, path);
    // Widths count characters: "/z/ä€.zip/x" is 11 characters, the same as "File(s)    ", so the
    // row gets no padding although it takes more bytes; the bytes begin straight with the header.
    QCOMPARE(readAll(path), QByteArray("File(s)    \t\r\n/z/\xc3\xa4\xe2\x82\xac.zip/x\t\r\n"));
}

void TestListExport::existingFileIsReplacedWhole()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("old.txt");
    // The old file is far longer than the new text, so any leftover tail of its 5000 bytes would
    // show in the comparison.
    QVERIFY(writeFile(path, QByteArray(5000, 'o')));
    QScopedPointer<QStandardItemModel> list(exampleResults());
    SaveListToTextFile(*list, path);
    QCOMPARE(readAll(path), kExampleFile);
}

void TestListExport::failedWriteKeepsOldFile()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    const QByteArray old = "the old results\r\n";
    QVERIFY(writeFile(path, old));

    QList<TestRow> rows;
    // 2000 rows of more than 30 characters each are far beyond the 4096-byte limit set below, so
    // the write fails part way.
    for (int i = 0; i < 2000; ++i)
        rows << TestRow{{QStringLiteral("/z/archive.zip/folder/file%1.txt").arg(i)}, true};
    QScopedPointer<QStandardItemModel> list(makeList({"File(s)"}, rows));
    {
        FileSizeLimit limit(4096);
        if (!limit.ok())
            QSKIP("cannot limit the file size here");
        QVERIFY_THROWS_EXCEPTION(RuntimeError, SaveListToTextFile(*list, path));
    }
    QCOMPARE(readAll(path), old);
    // No other file, hidden ones included, may be left beside the kept one after the failure.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.txt"});

    // Nothing is left open or locked: the next save works.
    SaveListToTextFile(*list, path);
    const QByteArray saved = readAll(path);
    QVERIFY(saved.startsWith("File(s)"));
    // One CRLF for the header plus one for each of the 2000 rows.
    QCOMPARE(saved.count("\r\n"), 2001);
}

void TestListExport::uncreatableFileFails()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("plain");
    QVERIFY(writeFile(notAFolder, "x"));
    QScopedPointer<QStandardItemModel> list(exampleResults());
    try {
        // The parent of the target is a regular file, so the file cannot be created; the error
        // must name the full target path.
        SaveListToTextFile(*list, notAFolder + "/out.txt");
        QFAIL("saving under a regular file succeeded");
    } catch (const RuntimeError &e) {
        QVERIFY2(e.description().contains(notAFolder + "/out.txt"), qPrintable(e.description()));
    }
}

void TestListExport::rowsRemovedWhileSavingFailWithoutTouchingFile()
{
    // The fake clock moves on with every read, so the save lets pending
    // events through at every step; one of them empties the list.
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    QVERIFY(writeFile(path, "old"));
    QScopedPointer<QStandardItemModel> list(exampleResults());
    // With the list as the timer's context, the callback runs only while the list exists; it
    // removes every row at once, and the save must then throw with "old" left in place.
    QTimer::singleShot(0, list.data(), [&] { list->removeRows(0, list->rowCount()); });
    QVERIFY_THROWS_EXCEPTION(RuntimeError, SaveListToTextFile(*list, path));
    QCOMPARE(readAll(path), QByteArray("old"));
}

void TestListExport::plainRowsSaved()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.txt");
    saveRowsAsTextFile({"/z/a.zip/x", "/z/a.zip/dir/y"}, "File(s)", path);
    // Every line is padded to 14, the length of "/z/a.zip/dir/y": "File(s)" gets 7 spaces and
    // "/z/a.zip/x" gets 4.
    QCOMPARE(readAll(path), QByteArray("File(s)       \t\r\n/z/a.zip/x    \t\r\n/z/a.zip/dir/y\t\r\n"));
    // This overload must also throw RuntimeError when the target lies below a regular file.
    QVERIFY_THROWS_EXCEPTION(RuntimeError,
                             saveRowsAsTextFile({"x"}, "File(s)", path + "/below-a-file.txt"));
}

QTEST_MAIN(TestListExport)
#include "tst_listexport.moc"
