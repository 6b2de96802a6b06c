// Finding in the results list through the real window: archives listed by
// "Start Listing Contents", Ctrl+F and typing in the find field, the
// results list's context menu, Delete and double-click on a row shown,
// Esc, "Show Its Files" on the archive list, and the export of the ticked
// rows, shown or not.

#include "AppPaths.h"
#include "ArchiveMarks.h"
#include "ResultsModel.h"
#include "ResultsWindow.h"

#include <QSettings>
#include <QTemporaryDir>

using namespace resultswindow;

namespace {
// Each row is followed by CRLF, the last one included, to match the copied text compared below. An
// empty list gives an empty string.
QString joinedLines(const QStringList &rows)
{
    QString text;
    for (const QString &row : rows)
        text += row + QStringLiteral("\r\n");
    return text;
}
} // namespace

class TestFindBar : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-findbar-XXXXXX")};
    QTemporaryDir m_zips;
    QTemporaryDir m_settings;
    QString m_notes;  // 1000 .txt and 1000 .dat files
    QString m_pics;   // 1001 .png files

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid() && m_zips.isValid() && m_settings.isValid());
        // The settings and temporary folders built here are handed to isolate before any archive
        // is made.
        isolate(m_settings.path(), m_temp.path());

        QList<QPair<QString, int>> notes, pics;
        // Odd i gives a .dat under data/ and even i a .txt under docs/, with four zero-padded
        // digits. So i = 3 gives data/part0003.dat and i = 4 gives docs/note0004.txt. The second
        // value of each pair cycles from 1 to 7.
        for (int i = 0; i < 2000; ++i) {
            notes << qMakePair(i % 2 ? QStringLiteral("data/part%1.dat").arg(i, 4, 10, QLatin1Char('0'))
                                     : QStringLiteral("docs/note%1.txt").arg(i, 4, 10, QLatin1Char('0')),
                               i % 7 + 1);
        }
        for (int i = 0; i < 1000; ++i)
            pics << qMakePair(QStringLiteral("pics/img%1.png").arg(i, 4, 10, QLatin1Char('0')), 3);
        // This name holds brackets, so it tests that brackets match as plain characters. With it,
        // pics.zip has 1001 entries, and the two archives give 3001 rows.
        pics << qMakePair(QStringLiteral("pics/[cover].png"), 3);
        m_notes = makeZip(m_zips.filePath(QStringLiteral("notes.zip")), notes);
        m_pics = makeZip(m_zips.filePath(QStringLiteral("pics.zip")), pics);
        QVERIFY(!m_notes.isEmpty() && !m_pics.isEmpty());
    }

    void typingNarrowsTheRowsShown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownPattern");
        QTest::addColumn<int>("shown");
        // "NOTE01" is a substring of the even names note0100 to note0198, so 50 rows. In
        // "*part00?1.dat", ? stands for one digit, so part0001, part0011 … part0091 give 10 rows.
        QTest::newRow("substring in any case") << "NOTE01" << "/note01\\d\\d\\.txt$" << 50;
        QTest::newRow("star") << "*.dat" << "\\.dat$" << 1000;
        QTest::newRow("question mark") << "*part00?1.dat" << "/part00\\d1\\.dat$" << 10;
        QTest::newRow("brackets are plain characters") << "*[cover]*" << "\\[cover\\]" << 1;
        QTest::newRow("one archive") << "pics.zip" << "pics\\.zip/" << 1001;
        QTest::newRow("pattern on the file's name") << "note00*" << "/docs/note00\\d\\d\\.txt$" << 50;
        QTest::newRow("name pattern in any case") << "IMG000?.PNG" << "/img000\\d\\.png$" << 10;
        QTest::newRow("pattern on the path inside the archive") << "docs/*" << "notes\\.zip/docs/" << 1000;
        QTest::newRow("inner path with a question mark") << "pics/img00?0.png" << "/img00\\d0\\.png$" << 10;
        // "ote*" holds a wildcard, so it is matched as a pattern from the start and not as a
        // substring: no row. "^$" matches no non-empty path, so the expectation is zero rows.
        QTest::newRow("a pattern is no substring") << "ote*" << "^$" << 0;
        QTest::newRow("nothing") << "zzz" << "^$" << 0;
    }

    void typingNarrowsTheRowsShown()
    {
        QFETCH(QString, text);
        QFETCH(QString, shownPattern);
        QFETCH(int, shown);
        FakeUi fake;
        Form1 form;
        startForm(form);
        listArchives(form, fake, {m_notes, m_pics});
        const QStringList rows = form.results()->rowTexts();
        QCOMPARE(rows.size(), 3001);

        FindBar *bar = pressCtrlF(form);
        QVERIFY(bar);
        QCOMPARE(countsText(bar), QStringLiteral("3001 of 3001 shown, 0 ticked"));
        QTest::keyClicks(bar->field(), text);
        QCOMPARE(countsText(bar), QStringLiteral("%1 of 3001 shown, 0 ticked").arg(shown));

        QCOMPARE(shownRows(form), matching(rows, shownPattern));
        // The bar takes the bottom of the list's designed area. QRect::bottom() is top + height −
        // 1, hence the +1.
        QCOMPARE(bar->geometry().bottom(), kDesignedList.bottom());
        QCOMPARE(form.ListView2->geometry().bottom() + 1, bar->geometry().top());
    }

    void tickingByMatchExportsTickedRowsShownOrNot_data()
    {
        // Steps: a find text, then a menu entry ("" for none).
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("counts");
        QTest::addColumn<QString>("tickedPattern");
        // Steps come in pairs: the find text, then the menu entry chosen while that text is shown.
        QTest::newRow("tick shown") << QStringList{"*.dat", "Tick Shown"}
                                    << "1000 of 3001 shown, 1000 ticked" << "\\.dat$";
        QTest::newRow("ticked rows hidden")
            << QStringList{"*.dat", "Tick Shown", "*.txt", ""}
            << "1000 of 3001 shown, 1000 ticked, 1000 of them hidden" << "\\.dat$";
        // Trace: "*.dat" then Tick Shown ticks 1000. "*data/part000*" shows part0001 … part0009 (5
        // rows), and inverting unticks them, leaving 995. "note00" shows 50 unticked notes, and
        // inverting ticks them: 1045 ticked, of which 995 are not shown.
        QTest::newRow("invert ticks acts on the rows shown")
            << QStringList{"*.dat", "Tick Shown", "*data/part000*", "Invert Ticks", "note00", "Invert Ticks"}
            << "50 of 3001 shown, 1045 ticked, 995 of them hidden"
            << "(/part0(0[1-9]|[1-9]\\d)\\d\\.dat|/part1\\d\\d\\d\\.dat|/note00\\d\\d\\.txt)$";
        // An empty text shows all rows, and Tick All ticks 3001. "pics.zip" then shows its 1001
        // rows, and Untick Shown leaves the 2000 notes rows ticked, all hidden.
        QTest::newRow("untick shown")
            << QStringList{"", "Tick All", "pics.zip", "Untick Shown"}
            << "1001 of 3001 shown, 2000 ticked, 2000 of them hidden" << "notes\\.zip/";
        QTest::newRow("tick all is every row") << QStringList{"*.png", "Tick All"}
                                               << "1001 of 3001 shown, 3001 ticked, 2000 of them hidden"
                                               << ".";
    }

    void tickingByMatchExportsTickedRowsShownOrNot()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, counts);
        QFETCH(QString, tickedPattern);
        FakeUi fake;
        Form1 form;
        startForm(form);
        listArchives(form, fake, {m_notes, m_pics});
        const QStringList rows = form.results()->rowTexts();

        FindBar *bar = pressCtrlF(form);
        QVERIFY(bar);
        // The loop steps over whole pairs, so a trailing text without a menu entry would be
        // skipped.
        for (int i = 0; i + 1 < steps.size(); i += 2) {
            // The field is cleared so each step's text replaces the previous one and does not
            // extend it.
            bar->field()->clear();
            QTest::keyClicks(bar->field(), steps[i]);
            if (!steps[i + 1].isEmpty())
                QVERIFY2(chooseInResults(form, steps[i + 1]), qPrintable(steps[i + 1]));
        }
        QCOMPARE(countsText(bar), counts);
        const QString ticked = joinedLines(matching(rows, tickedPattern));
        // The export takes every ticked row, whether or not the current find text shows it.
        QCOMPARE(copied(form, fake), ticked);

        // Esc closes the bar: every row again, the list in its own place.
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QCOMPARE(form.ListView2->geometry(), kDesignedList);
        QCOMPARE(form.ListView2->model(), static_cast<QAbstractItemModel *>(form.results()));
        QCOMPARE(form.ListView2->columnWidth(0), 466);  // 7000 twips, as set at start-up
        QCOMPARE(form.results()->rowTexts(), rows);
        // Closing the bar changes no tick, so the export is the same.
        QCOMPARE(copied(form, fake), ticked);
    }

    void removingAndTickingTheSelectedRowShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Delete") << "Delete";
        QTest::newRow("double-click") << "double-click";
        QTest::newRow("Tick Selected") << "Tick Selected";
    }

    void removingAndTickingTheSelectedRowShown()
    {
        QFETCH(QString, how);
        FakeUi fake;
        Form1 form;
        startForm(form);
        listArchives(form, fake, {m_notes, m_pics});
        FindBar *bar = pressCtrlF(form);
        QVERIFY(bar);
        // The pattern shows img0000 to img0009, which is 10 rows. Row 3 of the filtered model is
        // one of them.
        QTest::keyClicks(bar->field(), QStringLiteral("*img000?.png"));
        const QModelIndex shown = form.ListView2->model()->index(3, 0);
        const QString text = shown.data().toString();
        QVERIFY2(QRegularExpression(QStringLiteral("/pics/img000\\d\\.png$")).match(text).hasMatch(),
                 qPrintable(text));

        form.ListView2->setFocus();
        const QRect rect = form.ListView2->visualRect(shown);
        QTest::mouseClick(form.ListView2->viewport(), Qt::LeftButton, {}, rect.center());
        if (how == QLatin1String("Delete"))
            QTest::keyClick(form.ListView2, Qt::Key_Delete);
        else if (how == QLatin1String("double-click"))
            QTest::mouseDClick(form.ListView2->viewport(), Qt::LeftButton, {}, rect.center());
        else
            QVERIFY(chooseInResults(form, how));

        const QStringList rows = form.results()->rowTexts();
        // Tick Selected keeps all 3001 rows and ticks just that one. Delete and double-click
        // remove it, leaving 3000 rows with 9 of them shown.
        if (how == QLatin1String("Tick Selected")) {
            QCOMPARE(rows.size(), 3001);
            QCOMPARE(form.results()->tickedCount(), 1);
            QVERIFY(form.results()->isTicked(int(rows.indexOf(text))));
            QCOMPARE(countsText(bar), QStringLiteral("10 of 3001 shown, 1 ticked"));
        } else {
            QCOMPARE(rows.size(), 3000);
            QVERIFY(!rows.contains(text));
            QCOMPARE(countsText(bar), QStringLiteral("9 of 3000 shown, 0 ticked"));
        }
    }

    void escDuringARunIsTheRuns()
    {
        FakeUi fake;
        Form1 form;
        startForm(form);
        FindBar *bar = pressCtrlF(form);
        QVERIFY(bar);
        bool pressed = false;
        // Lands in the walk, which lets events through while the run goes on.
        QTimer::singleShot(0, &form, [&] {
            pressed = true;
            QCOMPARE(form.mousePointer(), 11);  // the run's hourglass
            QTest::keyClick(bar->field(), Qt::Key_Escape);
            QVERIFY(bar->isVisible());
        });
        form.appendArchives({m_notes});
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        // The run reports only "Stopped.", which shows that the mid-run Esc reached it. Only the
        // second Esc closes the bar.
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Stopped.")});
        QVERIFY(pressed);
        QVERIFY(bar->isVisible());
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
    }

    void showItsFilesFindsAnArchivesRows()
    {
        FakeUi fake;
        Form1 form;
        startForm(form);
        listArchives(form, fake, {m_notes, m_pics});
        ResultsFinder *finder = form.resultsFinder();
        QMenu *menu = form.archiveMarks()->menu();
        // The menu is asked for at a fixed point. With no current archive, "Show Its Files" cannot
        // be chosen and the finder stays closed.
        auto request = [&] { emit form.ListView1->customContextMenuRequested({5, 5}); };
        // Nothing selected: nothing to show.
        QVERIFY(!choose(menu, request, QStringLiteral("Show Its Files")));
        QVERIFY(!finder->isOpen());

        form.ListView1->setCurrentIndex(form.archives()->index(1, 0));
        QVERIFY(choose(menu, request, QStringLiteral("Show Its Files")));
        QVERIFY(finder->isOpen());
        // Row 1 is pics.zip. Its path plus "/" as find text shows only that archive's 1001 rows.
        QCOMPARE(finder->bar()->field()->text(), m_pics + QLatin1Char('/'));
        QCOMPARE(countsText(finder->bar()), QStringLiteral("1001 of 3001 shown, 0 ticked"));
    }
};

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
