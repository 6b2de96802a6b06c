// The "Copy Results To Clipboard" and "Save Results As Text File" buttons.

#include "TestFiles.h"
#include "ErrorReport.h"
#include "ExportHandlers.h"
#include "FakeUi.h"
#include "ListModels.h"
#include "TestWindowHost.h"

#include <QtTest>
#include <QWidget>

namespace {
// The exact text, with its bare "\r\r", is what every copy click must show, whatever the outcome.
const QString kCopied = QStringLiteral(
    "Results have been copied to the clipboard.\r\rClick a text area where you normally type "
    "and press Ctrl+V to paste the clipboard.");

using testfiles::readAll;
} // namespace

class TestExportHandlers : public QObject {
    Q_OBJECT
private slots:
    void copyShowsMessageAfterEveryClick_data();
    void copyShowsMessageAfterEveryClick();
    void copyFailureIsStatement100ThenMessage();
    void saveWritesChosenFile();
    void saveKeepsNameWithoutExtension();
    void cancelDoesNothing();
    void saveFailureIsStatement116AndPointerReturns();

private:
    // One widget serves as the form for every test.
    QWidget m_form;
};

void TestExportHandlers::copyShowsMessageAfterEveryClick_data()
{
    QTest::addColumn<QList<TestRow>>("rows");
    QTest::addColumn<int>("clipboardWrites");
    QTest::addColumn<QString>("clipboard");
    // The message always shows. A list with no ticked rows still writes once, leaving the
    // clipboard empty, while an empty list writes nothing and the earlier text stays.
    QTest::newRow("ticked rows") << QList<TestRow>{{{"a"}, true}, {{"bcd"}, false}} << 1
                                 << QStringLiteral("a\r\n");
    QTest::newRow("none ticked") << QList<TestRow>{{{"a"}, false}} << 1 << QString();
    QTest::newRow("empty list") << QList<TestRow>{} << 0 << QStringLiteral("before");
}

void TestExportHandlers::copyShowsMessageAfterEveryClick()
{
    QFETCH(QList<TestRow>, rows);
    QFETCH(int, clipboardWrites);
    QFETCH(QString, clipboard);

    FakeUi fake;
    fake.clipboard = QStringLiteral("before");
    QScopedPointer<QStandardItemModel> list(makeList({"File(s)"}, rows));
    TestWindowHost host(&m_form, {}, {}, list.data());
    ResultsExport(host).PushButton3_Click();

    QCOMPARE(fake.clipboardWrites, clipboardWrites);
    QCOMPARE(fake.clipboard, clipboard);
    QCOMPARE(fake.messages.size(), 1);
    QCOMPARE(fake.messages[0].text, kCopied);
    QCOMPARE(fake.messages[0].style, 0);
    QCOMPARE(fake.messages[0].title, QString());
}

void TestExportHandlers::copyFailureIsStatement100ThenMessage()
{
    FakeUi fake;
    QScopedPointer<QStandardItemModel> list(exampleResults());
    // Rows vanish while the copy lets pending events through.
    QTimer::singleShot(0, list.data(), [&] { list->removeRows(1, 2); });
    TestWindowHost host(&m_form, {}, {}, list.data());
    ResultsExport(host).PushButton3_Click();

    QCOMPARE(fake.clipboardWrites, 0);
    QCOMPARE(fake.messages.size(), 2);
    QCOMPARE(fake.messages[0].title, QStringLiteral("Application Error"));
    QCOMPARE(fake.messages[0].style, 48);
    QVERIFY2(fake.messages[0].text.contains(
                 "\r\nin Marrowby11/7/2013.Form1.PushButton3_Click at line 100\r\r"),
             qPrintable(fake.messages[0].text));
    QCOMPARE(fake.messages[1].text, kCopied);
}

void TestExportHandlers::saveWritesChosenFile()
{
    FakeUi fake;
    QTemporaryDir dir;
    const QString path = dir.filePath("results.txt");
    // The file exists before the save, and it must be replaced without a question being asked.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));  // replaced without a question
    fake.saveAnswers << path;
    QList<int> pointer;
    QScopedPointer<QStandardItemModel> list(exampleResults());
    TestWindowHost host(&m_form, {}, [&](int p) { pointer << p; }, list.data());
    ResultsExport(host).PushButton6_Click();

    QCOMPARE(fake.saveDialogs.size(), 1);
    QCOMPARE(fake.saveDialogs[0].title, QStringLiteral("Save"));
    QCOMPARE(fake.saveDialogs[0].filter, QStringLiteral("Text Files (*.txt)|*.txt|All Files (*.*)|*.*|"));
    // The pointer callback receives 11 and then 0 around the save, and the failing save repeats
    // this.
    QCOMPARE(pointer, (QList<int>{11, 0}));
    QCOMPARE(fake.messages.size(), 0);
    // The width is the longest path, 26 characters, even though that row is unticked. "File(s)"
    // gets 19 spaces, the 16-character x.txt path gets 10 and the 12-character y path gets 14.
    // Each line ends in a tab and CRLF, and only ticked rows are written.
    QCOMPARE(readAll(path), QByteArray("File(s)") + QByteArray(19, ' ') + "\t\r\nC:\\z\\a.zip\\x.txt"
                                + QByteArray(10, ' ') + "\t\r\nC:\\z\\b.zip\\y" + QByteArray(14, ' ')
                                + "\t\r\n");
}

void TestExportHandlers::saveKeepsNameWithoutExtension()
{
    FakeUi fake;
    QTemporaryDir dir;
    fake.saveAnswers << dir.filePath("results");
    QScopedPointer<QStandardItemModel> list(makeList({"File(s)"}, {}));
    TestWindowHost host(&m_form, {}, [](int) {}, list.data());
    ResultsExport(host).PushButton6_Click();
    // The chosen name has no extension and none is added.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"results"});
    // With no rows, the width is the header's own 7 characters, so no padding is written.
    QCOMPARE(readAll(dir.filePath("results")), QByteArray("File(s)\t\r\n"));
}

void TestExportHandlers::cancelDoesNothing()
{
    FakeUi fake;  // no answer queued: the dialog is cancelled
    QTemporaryDir dir;
    QList<int> pointer;
    QScopedPointer<QStandardItemModel> list(exampleResults());
    TestWindowHost host(&m_form, {}, [&](int p) { pointer << p; }, list.data());
    ResultsExport(host).PushButton6_Click();
    QCOMPARE(fake.saveDialogs.size(), 1);
    QCOMPARE(fake.messages.size(), 0);
    // A cancelled dialog never touches the pointer and creates no file.
    QVERIFY(pointer.isEmpty());
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestExportHandlers::saveFailureIsStatement116AndPointerReturns()
{
    FakeUi fake;
    QTemporaryDir dir;
    // A plain file stands where the folder should be, so the chosen path cannot be created.
    QFile plain(dir.filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    fake.saveAnswers << dir.filePath("plain/results.txt");
    QList<int> pointer;
    QScopedPointer<QStandardItemModel> list(exampleResults());
    TestWindowHost host(&m_form, {}, [&](int p) { pointer << p; }, list.data());
    ResultsExport(host).PushButton6_Click();

    QCOMPARE(fake.messages.size(), 1);
    const ShownMessage &box = fake.messages[0];
    QCOMPARE(box.title, QStringLiteral("Application Error"));
    QCOMPARE(box.style, 48);
    const QString tail = QStringLiteral(
        "\r\nin Marrowby11/7/2013.Form1.PushButton6_Click at line 116\r\r"
        "Please email screenshot of this message to ");
    QVERIFY2(box.text.contains(tail), qPrintable(box.text));
    // The message begins with the full path that could not be created, and its tail names
    // statement 116.
    QVERIFY2(box.text.startsWith(QStringLiteral("Cannot create ") + dir.filePath("plain/results.txt")),
             qPrintable(box.text));
    QCOMPARE(pointer, (QList<int>{11, 0}));
}

QTEST_MAIN(TestExportHandlers)
#include "tst_exporthandlers.moc"
