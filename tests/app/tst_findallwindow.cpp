// "Find in All Listings..." through the real window: it searches every
// recorded row as one types, says how each archive is now, hands ticked
// rows on, and is offered where the user looks for it.

#include "CatalogueWindowFixture.h"

// Each test function gets its archives, folder and helpers from CatalogueWindowFixture. Because
// init() calls reset() before every test function, no test depends on what an earlier one left
// behind.
class TestFindAllWindow : public QObject, public CatalogueWindowFixture {
    Q_OBJECT

private slots:
    // A failed setUp() fails initTestCase, and QtTest then runs none of the test functions.
    void initTestCase() { QVERIFY(setUp()); }
    void init() { reset(); }

    // Expected rows are relative to m_dir and are listed in the order the window must show them,
    // because the test compares whole lists. "REPORT" finds both Report.txt and report.pdf, so the
    // match ignores case. "beta.zip/" matches on the archive part of the path, not only on the
    // entry's name.
    void findAnswersAsOneTypes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("substring, any case") << "REPORT" << QStringList{"alpha.zip/docs/Report.txt", "beta.zip/docs/report.pdf"};
        QTest::newRow("pattern on the name") << "*.md" << QStringList{"alpha.zip/docs/notes.md"};
        QTest::newRow("? for one character") << "photo.?pg" << QStringList{"beta.zip/photo.jpg"};
        QTest::newRow("the archive's path") << "beta.zip/" << QStringList{"beta.zip/photo.jpg", "beta.zip/docs/report.pdf"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void findAnswersAsOneTypes()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        ShownForm shown;
        FindAllWindow *window = shown.findAllAfterListing({m_alpha, m_beta});
        QVERIFY(window && window->isVisible());
        // keyClicks types one character at a time, so the rows checked are those left after the
        // last keystroke.
        QTest::keyClicks(window->field(), typed);
        QStringList expected;
        for (const QString &row : found)
            expected << m_dir.filePath(row);
        QCOMPARE(fileColumn(window->rows()), expected);
        // A count of exactly 1 takes the singular wording. Any other count, including 0 for "zzz",
        // reads like "0 rows found.".
        QCOMPARE(window->statusLabel()->text(),
                 found.size() == 1 ? QStringLiteral("1 row found.") : QStringLiteral("%1 rows found.").arg(found.size()));
        // Nothing touched the archives since they were listed, so every row must say "unchanged"
        // and carry a size. With no rows, the loop checks nothing.
        for (int i = 0; i < window->rows()->rowCount(); ++i) {
            QCOMPARE(window->rows()->index(i, CatalogueSearch::StateColumn).data().toString(),
                     QStringLiteral("unchanged"));
            QVERIFY(!window->rows()->index(i, CatalogueSearch::SizeColumn).data().toString().isEmpty());
        }
    }

    // The state column is worked out when the search runs, not when the archives were listed.
    void findSaysHowEachArchiveIsNow()
    {
        const QString kept = makeZip(m_dir.filePath(QStringLiteral("kept.zip")), {"item.txt"});
        const QString changed = makeZip(m_dir.filePath(QStringLiteral("changed.zip")), {"item.txt"});
        const QString gone = makeZip(m_dir.filePath(QStringLiteral("gone.zip")), {"item.txt"});
        ShownForm shown;
        FindAllWindow *window = shown.findAllAfterListing({kept, changed, gone});
        QVERIFY(window);
        // The archive is rewritten in place with one more entry, so it is still there but no
        // longer matches its listing. makeZip returns an empty path when it fails.
        QVERIFY(!makeZip(changed, {"item.txt", "more.txt"}).isEmpty());
        QVERIFY(QFile::remove(gone));
        QTest::keyClicks(window->field(), QStringLiteral("item.txt"));
        QStringList states;
        for (int i = 0; i < window->rows()->rowCount(); ++i)
            states << window->rows()->index(i, CatalogueSearch::StateColumn).data().toString();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(states, (QStringList{"unchanged", "changed", "gone"}));
    }

    void tickedRowsAreCopiedSavedAndAdded()
    {
        ShownForm setUp;
        FakeUi &fake = setUp.fake;
        Form1 &form = setUp.form;
        FindAllWindow *window = setUp.findAllAfterListing({m_alpha, m_beta});
        QVERIFY(window);
        // Emptying the archive list first means the final check sees only what the Add button put
        // back.
        form.archives()->clear();
        QTest::keyClicks(window->field(), QStringLiteral("docs"));
        // "docs" matches Report.txt and notes.md in alpha and report.pdf in beta: 3 rows. With
        // none ticked, Copy and Add start disabled.
        QCOMPARE(window->rows()->rowCount(), 3);
        QVERIFY(!window->copyButton()->isEnabled() && !window->addButton()->isEnabled());

        // Two rows ticked with the keyboard: select, Space.
        const QStringList shown = fileColumn(window->rows());
        // indexOf returns -1 when a path is missing, and that fails the check below.
        const int report = int(shown.indexOf(m_alpha + "/docs/Report.txt"));
        const int pdf = int(shown.indexOf(m_beta + "/docs/report.pdf"));
        // The alpha row must come before the beta row, because the copied and saved lines are
        // checked in that order.
        QVERIFY(report >= 0 && pdf > report);
        QTreeView *view = window->view();
        view->setFocus();
        for (int row : {report, pdf}) {
            // ClearAndSelect leaves exactly one selected row each time, so each Space press ticks
            // only that row.
            view->selectionModel()->select(window->rows()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QTest::keyClick(view, Qt::Key_Space);
        }
        QCOMPARE(window->rows()->tickedCount(), 2);
        QVERIFY(window->rows()->isTicked(report) && window->rows()->isTicked(pdf));

        QTest::mouseClick(window->copyButton(), Qt::LeftButton);
        // Rows end in CRLF. SkipEmptyParts drops the empty piece after the last one, so two ticked
        // rows give 2 lines.
        const QStringList lines = fake.clipboard.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(firstCell(lines.at(0)), m_alpha + "/docs/Report.txt");
        QCOMPARE(firstCell(lines.at(1)), m_beta + "/docs/report.pdf");
        // The state is the last tab-separated field of a copied row.
        QCOMPARE(lines.at(1).section(QLatin1Char('\t'), -1).trimmed(), QStringLiteral("unchanged"));

        const QString saved = m_dir.filePath(QStringLiteral("found.txt"));
        // The fake save dialog answers with the next queued path, so Save writes to found.txt
        // without a real dialog.
        fake.saveAnswers.enqueue(saved);
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        const QStringList file = QString::fromUtf8(testfiles::readAll(saved)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A header line plus the two ticked rows gives 3 lines. section(…, 3, 3) is the fourth
        // field, counting from zero.
        QCOMPARE(file.size(), 3);
        QCOMPARE(firstCell(file.at(0)), QStringLiteral("File(s)"));
        QCOMPARE(file.at(0).section(QLatin1Char('\t'), 3, 3).trimmed(), QStringLiteral("Listed On"));
        QCOMPARE(firstCell(file.at(2)), m_beta + "/docs/report.pdf");

        QTest::mouseClick(window->addButton(), Qt::LeftButton);
        // Each ticked row adds its own archive, in row order, so alpha comes before beta.
        QCOMPARE(form.archives()->rowTexts(), (QStringList{m_alpha, m_beta}));
    }

    // This uses a bare form after Form_Load, with no listing run, so no catalogue exists yet.
    void findIsOfferedInBothListsMenus()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QAction *find = form.findInAllAction();
        QCOMPARE(find->text(), QStringLiteral("Find in All Listings..."));
        QCOMPARE(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
        // The same QAction object sits in both menus, so its text and shortcut hold in either
        // place.
        QVERIFY(form.archiveMarks()->menu()->actions().contains(find));
        QVERIFY(form.ListView2->findChild<TickActions *>()->menu()->actions().contains(find));
        // Before any run there is nothing to find, and nothing is made.
        find->trigger();
        QTest::keyClicks(form.findAllWindow()->field(), QStringLiteral("readme"));
        QCOMPARE(form.findAllWindow()->statusLabel()->text(), QStringLiteral("No listings are kept yet."));
        QVERIFY(!QFileInfo::exists(catalogue()));
    }

    void manyRowsAreCutShortAndSaidSo()
    {
        QStringList names;
        // The loop runs to <= kShownAtMost, so there is exactly one entry more than the cap. With
        // a cap of 2000, that is file0 … file2000, which is 2001 rows.
        for (int i = 0; i <= CatalogueSearch::kShownAtMost; ++i)
            names << QStringLiteral("many/file%1.txt").arg(i);
        const QString many = makeZip(m_dir.filePath(QStringLiteral("many.zip")), names);
        QVERIFY(!many.isEmpty());
        ShownForm shown;
        FindAllWindow *window = shown.findAllAfterListing({many});
        QVERIFY(window);
        QTest::keyClicks(window->field(), QStringLiteral("file"));
        QCOMPARE(window->rows()->rowCount(), CatalogueSearch::kShownAtMost);
        QCOMPARE(window->statusLabel()->text(),
                 QStringLiteral("The first 2000 rows found are shown: type more to narrow them down."));
        // The text is appended to the field, so the search is now "file2000", and that matches
        // only the last entry.
        QTest::keyClicks(window->field(), QStringLiteral("2000"));
        QCOMPARE(fileColumn(window->rows()), QStringList{many + "/many/file2000.txt"});
    }

    void typingReadsPartEnterReadsAll()
    {
        ShownForm shown;
        FindAllWindow *window = shown.findAllAfterListing({m_alpha, m_beta});
        QVERIFY(window);
        window->rows()->setReadAsOneTypes(2);
        QTest::keyClicks(window->field(), QStringLiteral("*.???"));
        QVERIFY(window->rows()->rowCount() < 4);
        QVERIFY(window->statusLabel()->text().startsWith(QStringLiteral("Only part of the listings was searched")));
        QTest::keyClick(window->field(), Qt::Key_Return);
        QCOMPARE(fileColumn(window->rows()).size(), 4);
        QCOMPARE(window->statusLabel()->text(), QStringLiteral("4 rows found."));
        QVERIFY(window->isVisible());
    }

    // From the click on "Start Listing Contents" to its closing box, the
    // archive list is not to change: the ticked rows' archives are not
    // added, whether through the button or its signal.
    void addingArchivesIsRefusedDuringARun()
    {
        ShownForm shown;
        Form1 &form = shown.form;
        FindAllWindow *window = shown.findAllAfterListing({m_alpha, m_beta});
        QVERIFY(window);
        QTest::keyClicks(window->field(), QStringLiteral("photo"));
        QCOMPARE(window->rows()->rowCount(), 1);
        // Ticking the only row, photo.jpg from beta.zip, enables Add before the run starts.
        window->rows()->setCheckState({0}, Qt::Checked);
        QVERIFY(window->addButton()->isEnabled());

        // The run lets events through: this lands mid-run.
        bool enabledDuringRun = true;
        QStringList archivesDuringRun;
        // A zero-delay timer fires at the first event processing. Here that is inside the run that
        // PushButton2 starts. click() does nothing on a disabled button. Emitting clicked directly
        // bypasses that check, so it shows the refusal holds even when the signal arrives.
        QTimer::singleShot(0, window, [&] {
            enabledDuringRun = window->addButton()->isEnabled();
            window->addButton()->click();
            emit window->addButton()->clicked();
            archivesDuringRun = form.archives()->rowTexts();
        });
        shown.fake.clockStepMs = 50;  // every pump call sees time pass
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        // The run ends with its closing "Done." box. Only after that do the values recorded
        // mid-run get checked.
        QCOMPARE(shown.fake.messageTexts().last(), QStringLiteral("Done."));
        QVERIFY(!enabledDuringRun);
        QCOMPARE(archivesDuringRun, (QStringList{m_alpha, m_beta}));

        // After the run, adding is offered again.
        form.archives()->clear();
        window->rows()->setCheckState({0}, Qt::Checked);
        QVERIFY(window->addButton()->isEnabled());
        QTest::mouseClick(window->addButton(), Qt::LeftButton);
        // photo.jpg belongs to beta.zip, so only m_beta is added.
        QCOMPARE(form.archives()->rowTexts(), QStringList{m_beta});
    }
};

QTEST_MAIN(TestFindAllWindow)
#include "tst_findallwindow.moc"
