// The catalogue through the real window: runs record into it, an unchanged
// archive is given back when the user asks for it, "Forget All Listings"
// empties it, a file that is no catalogue is said once and left alone, and
// "Find in All Listings..." searches it as one types.

#include "AppPaths.h"
#include "ArchiveMarks.h"
#include "Catalogue.h"
#include "CatalogueRecording.h"
#include "CatalogueSearch.h"
#include "FakeUi.h"
#include "FindAllWindow.h"
#include "FindText.h"
#include "Form1.h"
#include "ResultsModel.h"
#include "TickActions.h"
#include "ZipBuilder.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

class TestCatalogueWindow : public QObject {
    Q_OBJECT
    QTemporaryDir m_scratch{QStringLiteral("/dev/shm/qf-catwin-XXXXXX")};
    QTemporaryDir m_dir;
    QString m_alpha, m_beta;

    QString catalogue() const { return m_dir.filePath(QStringLiteral("data/catalogue.sqlite")); }

    static QString makeZip(const QString &path, const QStringList &names)
    {
        QVector<BuiltEntry> entries;
        for (const QString &name : names)
            entries.append(BuiltEntry{name.toUtf8(), "content of " + name.toUtf8()});
        return writeZip(path, entries) ? path : QString();
    }

    // A run of the window over `archives`; its results list's rows.
    static QStringList listed(Form1 &form, const QStringList &archives)
    {
        form.archives()->clear();
        form.appendArchives(archives);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        return form.results()->rowTexts();
    }

    // What the catalogue file holds, through its own search.
    QStringList recorded(const QString &text = QStringLiteral("*"))
    {
        Catalogue c;
        QString problem;
        QStringList rows;
        if (!c.open(catalogue(), Catalogue::Mode::Search, problem))
            return {problem};
        c.find(FindText(text), [&](const Catalogue::Found &f) { rows << f.row(); }, problem);
        return rows;
    }

    static QStringList fileColumn(const CatalogueSearch *rows)
    {
        QStringList texts;
        for (int i = 0; i < rows->rowCount(); ++i)
            texts << rows->index(i, CatalogueSearch::FileColumn).data().toString();
        return texts;
    }

    static QString firstCell(const QString &line) { return line.section(QLatin1Char('\t'), 0, 0).trimmed(); }

    static FindAllWindow *openFindAll(Form1 &form)
    {
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        return form.findAllWindow();
    }

    // The window shown, its boxes scripted; "Find in All Listings..." is
    // opened after a run over some archives.
    struct ShownForm {
        FakeUi fake;
        Form1 form;
        ShownForm()
        {
            form.Form_Load();
            form.show();
        }
        FindAllWindow *findAllAfterListing(const QStringList &archives)
        {
            listed(form, archives);
            return openFindAll(form);
        }
    };

private slots:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid() && m_dir.isValid());
        QStandardPaths::setTestModeEnabled(true);
        qputenv("TEMP", m_scratch.path().toLocal8Bit());
        setProgramFolderForTesting(QCoreApplication::applicationDirPath());
        setCatalogueFileForTesting(catalogue());
        m_alpha = makeZip(m_dir.filePath(QStringLiteral("alpha.zip")),
                          {"readme.txt", "docs/Report.txt", "docs/notes.md"});
        m_beta = makeZip(m_dir.filePath(QStringLiteral("beta.zip")), {"photo.jpg", "docs/report.pdf"});
        QVERIFY(!m_alpha.isEmpty() && !m_beta.isEmpty());
    }

    void init()
    {
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
        // The user's choice from an earlier test does not carry over.
        CatalogueRecording(&catalogueFile, nullptr).setReuse(false);
    }

    void runsRecordIntoTheCatalogue()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QVERIFY(!form.reuseAction()->isChecked());
        const QStringList rows = listed(form, {m_alpha, m_beta});
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(rows.size(), 5);
        QCOMPARE(recorded(), rows);
        QCOMPARE(QFileInfo(catalogue()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    void reuseGivesBackUnchangedArchives_data()
    {
        QTest::addColumn<bool>("reuse");
        QTest::newRow("off (the default)") << false;
        QTest::newRow("on") << true;
    }

    void reuseGivesBackUnchangedArchives()
    {
        QFETCH(bool, reuse);
        FakeUi fake;
        {
            Form1 form;
            form.Form_Load();
            const QStringList first = listed(form, {m_alpha, m_beta});
            form.reuseAction()->setChecked(reuse);
            // Kept for the next start of the program.
            QCOMPARE(CatalogueRecording(&catalogueFile, nullptr).reuse(), reuse);
            QCOMPARE(listed(form, {m_alpha, m_beta}), first);
            QCOMPARE(form.archiveMarks()->leftOutText().count(QStringLiteral("(unchanged since)")),
                     reuse ? 2 : 0);
        }
        Form1 again;
        again.Form_Load();
        QCOMPARE(again.reuseAction()->isChecked(), reuse);
    }

    void changedArchiveIsListedAgain()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        form.reuseAction()->setChecked(true);
        const QString gamma = makeZip(m_dir.filePath(QStringLiteral("gamma.zip")), {"old.txt"});
        listed(form, {gamma});
        QVERIFY(!makeZip(gamma, {"new.txt"}).isEmpty());
        QCOMPARE(listed(form, {gamma}), QStringList{gamma + "/new.txt"});
        QVERIFY(!form.archiveMarks()->leftOutText().contains(QStringLiteral("unchanged since")));
        QCOMPARE(recorded(QStringLiteral("gamma")), QStringList{gamma + "/new.txt"});
    }

    void unusableCatalogueIsSaidOnceAndLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("not SQLite") << "foreign" << "is not an SQLite file";
        QTest::newRow("damaged") << "damaged" << "is damaged";
        QTest::newRow("newer") << "newer" << "was made by a newer version";
    }

    void unusableCatalogueIsSaidOnceAndLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QDir().mkpath(QFileInfo(catalogue()).absolutePath());
        if (kind == QLatin1String("foreign")) {
            QVERIFY(writeFile(catalogue(), QByteArray(8192, 'x')));
        } else {
            // A real catalogue first, then spoiled.
            {
                FakeUi fake;
                Form1 form;
                form.Form_Load();
                listed(form, {m_alpha});
            }
            QProcess sqlite;
            const QString sql = kind == QLatin1String("newer")
                                    ? QStringLiteral("PRAGMA user_version = 99;")
                                    : QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;");
            sqlite.start(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                         "c.executescript(sys.argv[2]); c.close()"),
                          catalogue(), sql});
            QVERIFY(sqlite.waitForFinished() && sqlite.exitCode() == 0);
            if (kind == QLatin1String("damaged")) {
                QFile f(catalogue());
                QVERIFY(f.open(QIODevice::ReadWrite) && f.size() > 8192);
                f.seek(f.size() / 2);
                f.write(QByteArray(4096, '\xA5'));
            }
        }
        const QByteArray before = testfiles::readAll(catalogue());

        FakeUi fake;
        Form1 form;
        form.Form_Load();
        const QStringList rows = listed(form, {m_alpha, m_beta});
        QCOMPARE(rows.size(), 5);
        QCOMPARE(fake.messages.size(), 2);
        QVERIFY2(fake.messages.at(0).text.startsWith(QStringLiteral("The catalogue ") + catalogue()),
                 qPrintable(fake.messages.at(0).text));
        QVERIFY(fake.messages.at(0).text.contains(said));
        QVERIFY(fake.messages.at(0).text.contains(QStringLiteral("listed without recording")));
        QCOMPARE(fake.messages.at(1).text, QStringLiteral("Done."));
        QCOMPARE(testfiles::readAll(catalogue()), before);
        // Said again by the next run, once.
        listed(form, {m_alpha});
        QCOMPARE(fake.messages.size(), 4);
        // Nor is it emptied when asked to forget all.
        fake.messageAnswers.enqueue(MsgAnswer::Yes);
        form.forgetAllAction()->trigger();
        QVERIFY(fake.messages.size() >= 5);
        QVERIFY2(fake.messages.last().text.contains(said), qPrintable(fake.messages.last().text));
        QCOMPARE(testfiles::readAll(catalogue()), before);
    }

    void forgetAllEmptiesTheCatalogue_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("yes") << int(MsgAnswer::Yes);
        QTest::newRow("no") << int(MsgAnswer::No);
    }

    void forgetAllEmptiesTheCatalogue()
    {
        QFETCH(int, answer);
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        const QStringList rows = listed(form, {m_alpha, m_beta});
        QVERIFY(form.archiveMarks()->menu()->actions().contains(form.forgetAllAction()));
        fake.messageAnswers.enqueue(answer);
        form.forgetAllAction()->trigger();
        QCOMPARE(recorded(), answer == MsgAnswer::Yes ? QStringList() : rows);
        // Recording goes on into the emptied catalogue.
        listed(form, {m_beta});
        QCOMPARE(recorded(QStringLiteral("beta")), (QStringList{m_beta + "/photo.jpg", m_beta + "/docs/report.pdf"}));
    }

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
        QTest::keyClicks(window->field(), typed);
        QStringList expected;
        for (const QString &row : found)
            expected << m_dir.filePath(row);
        QCOMPARE(fileColumn(window->rows()), expected);
        QCOMPARE(window->statusLabel()->text(),
                 found.size() == 1 ? QStringLiteral("1 row found.") : QStringLiteral("%1 rows found.").arg(found.size()));
        for (int i = 0; i < window->rows()->rowCount(); ++i) {
            QCOMPARE(window->rows()->index(i, CatalogueSearch::StateColumn).data().toString(),
                     QStringLiteral("unchanged"));
            QVERIFY(!window->rows()->index(i, CatalogueSearch::SizeColumn).data().toString().isEmpty());
        }
    }

    void findSaysHowEachArchiveIsNow()
    {
        const QString kept = makeZip(m_dir.filePath(QStringLiteral("kept.zip")), {"item.txt"});
        const QString changed = makeZip(m_dir.filePath(QStringLiteral("changed.zip")), {"item.txt"});
        const QString gone = makeZip(m_dir.filePath(QStringLiteral("gone.zip")), {"item.txt"});
        ShownForm shown;
        FindAllWindow *window = shown.findAllAfterListing({kept, changed, gone});
        QVERIFY(window);
        QVERIFY(!makeZip(changed, {"item.txt", "more.txt"}).isEmpty());
        QVERIFY(QFile::remove(gone));
        QTest::keyClicks(window->field(), QStringLiteral("item.txt"));
        QStringList states;
        for (int i = 0; i < window->rows()->rowCount(); ++i)
            states << window->rows()->index(i, CatalogueSearch::StateColumn).data().toString();
        QCOMPARE(states, (QStringList{"unchanged", "changed", "gone"}));
    }

    void tickedRowsAreCopiedSavedAndAdded()
    {
        ShownForm setUp;
        FakeUi &fake = setUp.fake;
        Form1 &form = setUp.form;
        FindAllWindow *window = setUp.findAllAfterListing({m_alpha, m_beta});
        QVERIFY(window);
        form.archives()->clear();
        QTest::keyClicks(window->field(), QStringLiteral("docs"));
        QCOMPARE(window->rows()->rowCount(), 3);
        QVERIFY(!window->copyButton()->isEnabled() && !window->addButton()->isEnabled());

        // Two rows ticked with the keyboard: select, Space.
        const QStringList shown = fileColumn(window->rows());
        const int report = int(shown.indexOf(m_alpha + "/docs/Report.txt"));
        const int pdf = int(shown.indexOf(m_beta + "/docs/report.pdf"));
        QVERIFY(report >= 0 && pdf > report);
        QTreeView *view = window->view();
        view->setFocus();
        for (int row : {report, pdf}) {
            view->selectionModel()->select(window->rows()->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QTest::keyClick(view, Qt::Key_Space);
        }
        QCOMPARE(window->rows()->tickedCount(), 2);
        QVERIFY(window->rows()->isTicked(report) && window->rows()->isTicked(pdf));

        QTest::mouseClick(window->copyButton(), Qt::LeftButton);
        const QStringList lines = fake.clipboard.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(firstCell(lines.at(0)), m_alpha + "/docs/Report.txt");
        QCOMPARE(firstCell(lines.at(1)), m_beta + "/docs/report.pdf");
        QCOMPARE(lines.at(1).section(QLatin1Char('\t'), -1).trimmed(), QStringLiteral("unchanged"));

        const QString saved = m_dir.filePath(QStringLiteral("found.txt"));
        fake.saveAnswers.enqueue(saved);
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        const QStringList file = QString::fromUtf8(testfiles::readAll(saved)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(file.size(), 3);
        QCOMPARE(firstCell(file.at(0)), QStringLiteral("File(s)"));
        QCOMPARE(file.at(0).section(QLatin1Char('\t'), 3, 3).trimmed(), QStringLiteral("Listed On"));
        QCOMPARE(firstCell(file.at(2)), m_beta + "/docs/report.pdf");

        QTest::mouseClick(window->addButton(), Qt::LeftButton);
        QCOMPARE(form.archives()->rowTexts(), (QStringList{m_alpha, m_beta}));
    }

    void findIsOfferedInBothListsMenus()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QAction *find = form.findInAllAction();
        QCOMPARE(find->text(), QStringLiteral("Find in All Listings..."));
        QCOMPARE(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+F")));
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
        window->rows()->setCheckState({0}, Qt::Checked);
        QVERIFY(window->addButton()->isEnabled());

        // The run lets events through: this lands mid-run.
        bool enabledDuringRun = true;
        QStringList archivesDuringRun;
        QTimer::singleShot(0, window, [&] {
            enabledDuringRun = window->addButton()->isEnabled();
            window->addButton()->click();
            emit window->addButton()->clicked();
            archivesDuringRun = form.archives()->rowTexts();
        });
        shown.fake.clockStepMs = 50;  // every pump call sees time pass
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QCOMPARE(shown.fake.messageTexts().last(), QStringLiteral("Done."));
        QVERIFY(!enabledDuringRun);
        QCOMPARE(archivesDuringRun, (QStringList{m_alpha, m_beta}));

        // After the run, adding is offered again.
        form.archives()->clear();
        window->rows()->setCheckState({0}, Qt::Checked);
        QVERIFY(window->addButton()->isEnabled());
        QTest::mouseClick(window->addButton(), Qt::LeftButton);
        QCOMPARE(form.archives()->rowTexts(), QStringList{m_beta});
    }
};

QTEST_MAIN(TestCatalogueWindow)
#include "tst_cataloguewindow.moc"
