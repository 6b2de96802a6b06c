// The two text forms built from checkable lists.

#include "ErrorReport.h"
#include "ListModels.h"
#include "ListText.h"

#include <QtTest>

// Registering the row list type lets QTest::addColumn and QFETCH carry it as a data column.
Q_DECLARE_METATYPE(QList<TestRow>)

class TestListText : public QObject {
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void plainRowsAreAllTicked();
    void removedRowsFailTheBuild_data();
    void removedRowsFailTheBuild();
    void deletedListFailsTheBuild();
    void overlongCellIsRefused();
};

void TestListText::forms_data()
{
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<TestRow>>("rows");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("file");

    const QStringList files{QStringLiteral("File(s)")};
    const QString row1 = QStringLiteral("C:\\z\\a.zip\\x.txt");
    const QString row2 = QStringLiteral("C:\\z\\a.zip\\docs\\longer.txt");
    const QString row3 = QStringLiteral("C:\\z\\b.zip\\y");

    // The width 26 comes from the unticked row2, so unticked rows still set the padding while only
    // ticked rows are written: row1 (16 characters) gets 10 spaces, row3 (12) gets 14.
    QTest::newRow("worked example, unticked row sets the width")
        << files << QList<TestRow>{{{row1}, true}, {{row2}, false}, {{row3}, true}}
        << row1 + "\r\n" + row3 + "\r\n"
        << "File(s)" + spaces(19) + "\t\r\n" + row1 + spaces(10) + "\t\r\n" + row3 + spaces(14)
               + "\t\r\n";

    QTest::newRow("no rows") << files << QList<TestRow>{} << QString() << QStringLiteral("File(s)\t\r\n");

    QTest::newRow("none ticked")
        << files << QList<TestRow>{{{"abc"}, false}, {{"de"}, false}} << QString()
        << QStringLiteral("File(s)\t\r\n");

    // The clipboard drops the trailing spaces of "abc  ", while the file keeps them and pads to 8,
    // the length of the unticked "abcdefgh".
    QTest::newRow("ticked row ending in spaces")
        << files << QList<TestRow>{{{"abc  "}, true}, {{"abcdefgh"}, false}}
        << QStringLiteral("abc\r\n")
        << "File(s) \t\r\n" + QStringLiteral("abc  ") + spaces(3) + "\t\r\n";

    // The width is 7 from the header, since "abcd" is shorter, so the empty ticked row becomes 7
    // spaces in the file and a bare CRLF on the clipboard.
    QTest::newRow("empty ticked row")
        << files << QList<TestRow>{{{""}, true}, {{"abcd"}, false}} << QStringLiteral("\r\n")
        << "File(s)\t\r\n" + spaces(7) + "\t\r\n";

    // The empty second row keeps its own CRLF on the clipboard, giving two line ends in a row.
    QTest::newRow("empty ticked row after a ticked row keeps its line")
        << files << QList<TestRow>{{{"ab"}, true}, {{""}, true}} << QStringLiteral("ab\r\n\r\n")
        << "File(s)\t\r\nab" + spaces(5) + "\t\r\n" + spaces(7) + "\t\r\n";

    QTest::newRow("header wider than every row")
        << QStringList{"A long header"} << QList<TestRow>{{{"x"}, true}}
        << QStringLiteral("x\r\n") << "A long header\t\r\nx" + spaces(12) + "\t\r\n";

    // "Grüße.txt" is 9 characters, so the width is 10 from "abcdefghij" and the row gets 1 space,
    // whatever its UTF-8 byte count.
    QTest::newRow("widths count characters, not bytes")
        << files << QList<TestRow>{{{QStringLiteral(u"Grüße.txt")}, true}, {{"abcdefghij"}, false}}
        << QStringLiteral(u"Grüße.txt\r\n")
        << "File(s)   \t\r\n" + QStringLiteral(u"Grüße.txt") + spaces(1) + "\t\r\n";

    // The first column is 10 wide ("longer.txt") and the second 4 ("2000", "Size"); the clipboard
    // pads every cell but the last and puts no TAB after it, while the file pads every cell and
    // ends each with a TAB.
    QTest::newRow("several columns")
        << QStringList{"Name", "Size"}
        << QList<TestRow>{{{"a.txt", "10"}, true}, {{"longer.txt", "2000"}, false}, {{"c", "7"}, true}}
        << QStringLiteral("a.txt     \t10\r\nc         \t7\r\n")
        << QStringLiteral("Name      \tSize\t\r\na.txt     \t10  \t\r\nc         \t7   \t\r\n");

    // A line feed or TAB inside a name is written as \xNN (four characters
    // wide), so a row stays one line and its cells stay in their columns.
    QTest::newRow("control characters are escaped and measured escaped")
        << QStringList{"Name", "Size"} << QList<TestRow>{{{"a\nb", "1"}, true}, {{"c\td", "22"}, true}}
        << QStringLiteral("a\\x0ab\t1\r\nc\\x09d\t22\r\n")
        << QStringLiteral("Name  \tSize\t\r\na\\x0ab\t1   \t\r\nc\\x09d\t22  \t\r\n");

    // Only spaces are trimmed, so an empty last cell leaves the TAB before it.
    QTest::newRow("several columns, empty last cell")
        << QStringList{"N", ""} << QList<TestRow>{{{"ab ", ""}, true}, {{"x", ""}, true}}
        << QStringLiteral("ab \t\r\nx  \t\r\n")
        << QStringLiteral("N  \t\t\r\nab \t\t\r\nx  \t\t\r\n");
}

// Both forms are built from one model per data row, so each row checks the clipboard text and the
// file text of the same list.
void TestListText::forms()
{
    QFETCH(QStringList, headers);
    QFETCH(QList<TestRow>, rows);
    QFETCH(QString, clipboard);
    QFETCH(QString, file);

    QScopedPointer<QStandardItemModel> model(makeList(headers, rows));
    QCOMPARE(clipboardFormText(*model), clipboard);
    QCOMPARE(fileFormText(*model), file);
}

void TestListText::plainRowsAreAllTicked()
{
    // This overload takes plain strings and writes every one of them; the width 15 is the length
    // of "/z/a.zip/longer", and an empty list gives only the unpadded header.
    const QString text = fileFormText(QStringList{"/z/a.zip/x", "/z/a.zip/longer"}, "File(s)");
    QCOMPARE(text, QStringLiteral("File(s)        \t\r\n/z/a.zip/x     \t\r\n/z/a.zip/longer\t\r\n"));
    QCOMPARE(fileFormText(QStringList{}, "File(s)"), QStringLiteral("File(s)\t\r\n"));
}

void TestListText::removedRowsFailTheBuild_data()
{
    QTest::addColumn<bool>("fileForm");
    QTest::addColumn<int>("stepsBeforeRemoval");
    // The row names say which pass the removal falls in; in either form and at either point the
    // build must stop with an error.
    QTest::newRow("clipboard, width pass") << false << 2;
    QTest::newRow("clipboard, text pass") << false << 12;
    QTest::newRow("file, width pass") << true << 2;
    QTest::newRow("file, text pass") << true << 12;
}

void TestListText::removedRowsFailTheBuild()
{
    QFETCH(bool, fileForm);
    QFETCH(int, stepsBeforeRemoval);

    QList<TestRow> rows;
    for (int i = 0; i < 10; ++i)
        rows << TestRow{{QStringLiteral("row %1").arg(i)}, true};
    QScopedPointer<QStandardItemModel> model(makeList({"File(s)"}, rows));

    int steps = 0;
    // The callback runs at each build step; on the chosen step it removes rows 3 to 9, leaving 3
    // of the 10.
    const StepCallback step = [&] {
        if (++steps == stepsBeforeRemoval)
            model->removeRows(3, 7);
    };
    try {
        fileForm ? fileFormText(*model, step) : clipboardFormText(*model, step);
        QFAIL("the build went on past a removed row");
    } catch (const RuntimeError &e) {
        QVERIFY2(e.description().contains(QLatin1String("no longer")), qPrintable(e.description()));
    }
    // Shows the removing step was reached, so the error came after the rows went and not before.
    QVERIFY(steps >= stepsBeforeRemoval);
}

void TestListText::deletedListFailsTheBuild()
{
    // Nothing else owns the model: the step deletes it, and the QPointer turns null when it is
    // destroyed, so any later delete in the callback does nothing.
    auto *model = makeList({"File(s)"}, {{{"a"}, true}, {{"b"}, true}});
    QPointer<QStandardItemModel> guard(model);
    const StepCallback step = [&] { delete guard.data(); };
    QVERIFY_THROWS_EXCEPTION(RuntimeError, clipboardFormText(*model, step));
    QVERIFY(guard.isNull());
}

void TestListText::overlongCellIsRefused()
{
    QScopedPointer<QStandardItemModel> ok(makeList({"File(s)"}, {{{QString(32767, 'x')}, true}}));
    // 32767 characters are still accepted, and the clipboard adds only the CRLF, giving 32769.
    QCOMPARE(clipboardFormText(*ok).size(), 32767 + 2);

    QScopedPointer<QStandardItemModel> tooLong(makeList({"File(s)"}, {{{QString(32768, 'x')}, false}}));
    // One character more is refused by both forms, even though the row is unticked.
    QVERIFY_THROWS_EXCEPTION(RuntimeError, clipboardFormText(*tooLong));
    QVERIFY_THROWS_EXCEPTION(RuntimeError, fileFormText(*tooLong));
}

QTEST_MAIN(TestListText)
#include "tst_listtext.moc"
