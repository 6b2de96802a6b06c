// The detail columns of the results list through the real window: the
// header's column menu, archives listed by "Start Listing Contents", clicks
// on the header, and the two exports through the scripted clipboard and
// save dialog. With every column off the window and its exports are as
// designed.

#include "AppPaths.h"
#include "ResultsModel.h"
#include "ResultsWindow.h"

#include "WindowHelpers.h"

#include <QHelpEvent>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolTip>

using namespace resultswindow;

namespace {
// Every file of the test archive carries this time (the zip writer's).
const QString kEntryTime = QStringLiteral("2021-01-01 00:00:00");
} // namespace

class TestResultsColumns : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-columns-XXXXXX")};
    QTemporaryDir m_zips;
    QTemporaryDir m_settings;
    QString m_sizes;  // four files of different sizes
    QString m_long;   // paths far wider than the list

    QByteArray saved(Form1 &form, FakeUi &fake)
    {
        return resultswindow::saved(form, fake, m_zips.filePath(QStringLiteral("saved.txt")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid() && m_zips.isValid() && m_settings.isValid());
        isolate(m_settings.path(), m_temp.path());
        m_sizes = makeZip(m_zips.filePath(QStringLiteral("sizes.zip")),
                          {{"m.txt", 20}, {"a.txt", 300}, {"z.txt", 1}, {"b/q.txt", 4000}});
        QVERIFY(!m_sizes.isEmpty());
        const QString deep = QStringLiteral("a-rather-long-folder-name/").repeated(4);
        m_long = makeZip(m_zips.filePath(QStringLiteral("long.zip")),
                         {{deep + "first-file-with-a-long-name.txt", 12}, {deep + "second.txt", 123456}});
        QVERIFY(!m_long.isEmpty());
    }

    // Every test starts with the columns off, as a first start has them.
    void init()
    {
        QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern")).remove(QStringLiteral("ResultsColumns"));
    }

    void columnsOffExportAsDesigned()
    {
        FakeUi fake;
        Form1 form;
        startForm(form);
        for (const char *row : {"C:\\z\\a.zip\\x.txt", "C:\\z\\a.zip\\docs\\longer.txt", "C:\\z\\b.zip\\y"})
            form.results()->appendRow(QString::fromLatin1(row));
        form.results()->setCheckState({0, 2}, Qt::Checked);
        // A column on and off again, and a find that came and went, leave no trace.
        QVERIFY(chooseColumn(form, QStringLiteral("Size")));
        QCOMPARE(form.ListView2->model()->columnCount(), 2);
        QVERIFY(chooseColumn(form, QStringLiteral("Size")));
        FindBar *bar = pressCtrlF(form);
        QVERIFY(bar);
        QTest::keyClicks(bar->field(), QStringLiteral("b.zip"));
        QTest::keyClick(bar->field(), Qt::Key_Escape);

        QCOMPARE(form.ListView2->model(), static_cast<QAbstractItemModel *>(form.results()));
        QCOMPARE(form.ListView2->model()->columnCount(), 1);
        QCOMPARE(form.ListView2->geometry(), kDesignedList);
        QCOMPARE(copied(form, fake), QStringLiteral("C:\\z\\a.zip\\x.txt\r\nC:\\z\\b.zip\\y\r\n"));
        QCOMPARE(saved(form, fake), QByteArray("File(s)") + QByteArray(19, ' ') + "\t\r\nC:\\z\\a.zip\\x.txt"
                                        + QByteArray(10, ' ') + "\t\r\nC:\\z\\b.zip\\y" + QByteArray(14, ' ')
                                        + "\t\r\n");
    }

    // A line feed inside an entry's name cannot make its row two lines of
    // either export; columns stay aligned.
    void controlCharactersAreEscapedInBothExports_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("no columns") << QStringList{};
        QTest::newRow("size") << QStringList{"Size"};
    }

    void controlCharactersAreEscapedInBothExports()
    {
        QFETCH(QStringList, columns);
        const QString zip = makeZip(m_zips.filePath(QStringLiteral("ctl.zip")),
                                    {{"two\nlines.txt", 3}, {"plain.txt", 5}});
        QVERIFY(!zip.isEmpty());
        FakeUi fake;
        Form1 form;
        QVERIFY(startWithColumns(form, columns));
        listArchives(form, fake, {zip});
        QVERIFY(chooseInResults(form, QStringLiteral("Tick All")));

        const QStringList expected{zip + "/plain.txt", zip + "/two\\x0alines.txt"};
        QStringList fileLines = crlfLines(QString::fromUtf8(saved(form, fake)));
        QCOMPARE(fileLines.size(), 3);
        const qsizetype width = fileLines.takeFirst().indexOf(QLatin1Char('\t'));
        QStringList copiedLines = crlfLines(copied(form, fake));
        QCOMPARE(copiedLines.size(), 2);
        QStringList fileNames, copiedNames;
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(fileLines[r].indexOf(QLatin1Char('\t')), width);
            fileNames << fileLines[r].left(width).trimmed();
            copiedNames << copiedLines[r].section(QLatin1Char('\t'), 0, 0).trimmed();
        }
        fileNames.sort();
        copiedNames.sort();
        QCOMPARE(fileNames, expected);
        QCOMPARE(copiedNames, expected);
    }

    void columnsFitTheVisibleWidth_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("none: as designed") << QStringList{};
        QTest::newRow("size") << QStringList{"Size"};
        QTest::newRow("time and archive") << QStringList{"Modified", "Archive"};
        QTest::newRow("all three") << QStringList{"Archive", "Size", "Modified"};
    }

    void columnsFitTheVisibleWidth()
    {
        QFETCH(QStringList, columns);
        FakeUi fake;
        Form1 form;
        QVERIFY(startWithColumns(form, columns));
        listArchives(form, fake, {m_long});
        QTreeView *view = form.ListView2;
        QHeaderView *header = view->header();
        QCoreApplication::processEvents();  // the delayed layout of the new rows
        QCOMPARE(header->count(), 1 + columns.size());

        if (!columns.isEmpty()) {
            int details = 0;
            // Each detail column holds its texts whole.
            const QFontMetrics metrics(view->font());
            for (int i = 1; i < header->count(); ++i) {
                for (int r = 0; r < view->model()->rowCount(); ++r) {
                    const QString cell = view->model()->index(r, i).data().toString();
                    QVERIFY2(metrics.horizontalAdvance(cell) < header->sectionSize(i), qPrintable(cell));
                }
                details += header->sectionSize(i);
            }
            QCOMPARE(header->sectionSize(0) + details, view->viewport()->width());
            QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
            // Still fitted once the find bar's filter stands between.
            form.resultsFinder()->find(QStringLiteral("second"));
            QCOMPARE(view->model()->rowCount(), 1);
            QCoreApplication::processEvents();
            QCOMPARE(header->sectionResizeMode(0), QHeaderView::Stretch);
            QCOMPARE(header->sectionSize(0) + details, view->viewport()->width());
            form.resultsFinder()->closeBar();
            QCOMPARE(view->textElideMode(), Qt::ElideMiddle);
            const QModelIndex row = view->model()->index(1, 0);
            const QPoint at = view->visualRect(row).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            QCOMPARE(QToolTip::text(), form.results()->rowText(1));
            QToolTip::hideText();
            for (const QString &column : columns)
                QVERIFY(chooseColumn(form, column));
            QCOMPARE(header->count(), 1);
        }
        // With every column off: the designed column, wider than the list.
        QCOMPARE(header->sectionSize(0), twips(7000));
        QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
        QCOMPARE(view->textElideMode(), Qt::ElideRight);
        QCOMPARE(view->geometry(), kDesignedList);
    }

    void columnsOnExportAsATable_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("size") << QStringList{"Size"};
        QTest::newRow("time and archive") << QStringList{"Modified", "Archive"};
        QTest::newRow("all three") << QStringList{"Archive", "Size", "Modified"};
    }

    void columnsOnExportAsATable()
    {
        QFETCH(QStringList, columns);
        FakeUi fake;
        Form1 form;
        QVERIFY(startWithColumns(form, columns));
        listArchives(form, fake, {m_sizes});
        QVERIFY(chooseInResults(form, QStringLiteral("Tick All")));

        QStringList headers{"File(s)"};
        for (const char *name : {"Size", "Modified", "Archive"}) {
            if (columns.contains(QLatin1String(name)))
                headers << QLatin1String(name);
        }
        QStringList fileLines = crlfLines(QString::fromUtf8(saved(form, fake)));
        QCOMPARE(fileLines.size(), 5);
        QStringList header = fileLines.takeFirst().split(QLatin1Char('\t'));
        QCOMPARE(header.takeLast(), QString());  // every line ends in a TAB
        // Aligned: each column as wide in every line as in the header's.
        QList<int> widths;
        for (QString &cell : header) {
            widths << int(cell.size());
            cell = cell.trimmed();
        }
        QCOMPARE(header, headers);

        const QStringList rows = form.results()->rowTexts();
        const QStringList copiedLines = crlfLines(copied(form, fake));
        QCOMPARE(copiedLines.size(), 4);
        for (int r = 0; r < 4; ++r) {
            QStringList cells = fileLines[r].split(QLatin1Char('\t'));
            QCOMPARE(cells.takeLast(), QString());
            QCOMPARE(cells.size(), headers.size());
            for (int c = 0; c < cells.size(); ++c)
                QCOMPARE(cells[c].size(), widths[c]);
            const QString row = rows[r];
            QCOMPARE(cells[0].trimmed(), row);
            const int size = row.endsWith("m.txt") ? 20 : row.endsWith("a.txt") ? 300
                           : row.endsWith("z.txt") ? 1 : 4000;
            const QStringList expected{QString::number(size), kEntryTime, m_sizes};
            for (int c = 1; c < cells.size(); ++c) {
                const int detail = int(QStringList{"Size", "Modified", "Archive"}.indexOf(headers[c]));
                QCOMPARE(cells[c].trimmed(), expected[detail]);
            }
            // The clipboard keeps the padding of every cell but the last.
            QCOMPARE(copiedLines[r], QStringList(cells).join(QLatin1Char('\t')).trimmed());
        }

        // The choice holds for the next start.
        Form1 next;
        QCOMPARE(next.ListView2->model()->columnCount(), headers.size());
        QCOMPARE(next.ListView2->model()->headerData(headers.size() - 1, Qt::Horizontal).toString(),
                 headers.last());
    }

    void columnsTurnedOnAfterARunAreFilled_data()
    {
        QTest::addColumn<QString>("column");
        QTest::newRow("size") << QStringLiteral("Size");
        QTest::newRow("modified") << QStringLiteral("Modified");
    }

    // Rows listed while every detail column was off show their size and
    // time as soon as the column is turned on.
    void columnsTurnedOnAfterARunAreFilled()
    {
        QFETCH(QString, column);
        FakeUi fake;
        Form1 form;
        startForm(form);
        listArchives(form, fake, {m_sizes});
        QCOMPARE(form.ListView2->model()->columnCount(), 1);
        QVERIFY(chooseColumn(form, column));
        const QAbstractItemModel *model = form.ListView2->model();
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->rowCount(), 4);
        for (int r = 0; r < 4; ++r) {
            const QString row = model->index(r, 0).data().toString();
            const int size = row.endsWith("m.txt") ? 20 : row.endsWith("a.txt") ? 300
                           : row.endsWith("z.txt") ? 1 : 4000;
            const QString expected = column == QLatin1String("Size") ? QString::number(size) : kEntryTime;
            QCOMPARE(model->index(r, 1).data().toString(), expected);
        }
    }

    void sortingByAColumnOrdersTheListAndTheExport_data()
    {
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("order");  // file names; empty: as added
        QTest::newRow("no detail column: no sort") << QStringList{} << 0 << 1 << QStringList{};
        QTest::newRow("size ascending") << QStringList{"Size"} << 1 << 1
                                        << QStringList{"z.txt", "m.txt", "a.txt", "q.txt"};
        QTest::newRow("size descending") << QStringList{"Size"} << 1 << 2
                                         << QStringList{"q.txt", "a.txt", "m.txt", "z.txt"};
        QTest::newRow("third click: as added") << QStringList{"Size"} << 1 << 3 << QStringList{};
        QTest::newRow("by file once a detail shows") << QStringList{"Archive"} << 0 << 1
                                                     << QStringList{"a.txt", "q.txt", "m.txt", "z.txt"};
    }

    void sortingByAColumnOrdersTheListAndTheExport()
    {
        QFETCH(QStringList, columns);
        QFETCH(int, section);
        QFETCH(int, clicks);
        QFETCH(QStringList, order);
        FakeUi fake;
        Form1 form;
        QVERIFY(startWithColumns(form, columns));
        listArchives(form, fake, {m_sizes});
        const QStringList added = form.results()->rowTexts();
        QStringList expected = added;
        if (!order.isEmpty()) {
            expected.clear();
            for (const QString &name : order)
                expected << matching(added, QStringLiteral("/") + QRegularExpression::escape(name) + "$");
        }
        QVERIFY(chooseInResults(form, QStringLiteral("Tick All")));

        QHeaderView *header = form.ListView2->header();
        const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(shownRows(form), expected);
        // Rows as they stand in the results, and the export in the order shown.
        QCOMPARE(form.results()->rowTexts(), added);
        QStringList firstCells;
        for (const QString &line : crlfLines(copied(form, fake)))
            firstCells << line.section(QLatin1Char('\t'), 0, 0).trimmed();
        QCOMPARE(firstCells, expected);
    }
};

QTEST_MAIN(TestResultsColumns)
#include "tst_resultscolumns.moc"
