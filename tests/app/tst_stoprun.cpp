// Stopping a listing run from the real window: Esc, or "Stop Listing" in the
// results list's menu, while archives are being extracted and walked.

#include "AppPaths.h"
#include "ArchiveMarks.h"
#include "FakeUi.h"
#include "Form1.h"
#include "ResultsModel.h"
#include "ZipBuilder.h"
#include "cUnzip.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

namespace {

// Each small archive has this many entries, so rows 0 to 3 of a run come from archive 0, rows 4 to
// 7 from archive 1, and so on; the row and entry numbers in the test data count against it.
constexpr int kFilesPerArchive = 4;

// Stands between the archive object and the window's own handlers and
// counts the entries the library offers to cancel; at one of them it
// queues a key press, as a user pressing Esc while that entry is reached.
class EntryCounter : public cUnzipEvents {
public:
    // owner gets every forwarded call; at is the 0-based count of Cancel calls at which press is
    // queued, and -1 is never reached because the count starts at 0 and only grows.
    EntryCounter(cUnzipEvents *owner, int at, std::function<void()> press)
        : m_owner(owner), m_at(at), m_press(std::move(press))
    {
    }
    void Cancel(const QString &sMsg, bool &bCancel) override
    {
        // The post-increment compares the count before this call, so at = 0 fires on the first
        // call; the zero-delay timer runs the press from the event loop after this callback
        // returns, not inside it.
        if (m_seen++ == m_at)
            QTimer::singleShot(0, m_press);
        // Forwarding leaves bCancel to the window's own handler; the counter only schedules the
        // key press.
        m_owner->Cancel(sMsg, bCancel);
    }
    void OverwritePrompt(const QString &sFile, int32_t &eResponse) override { m_owner->OverwritePrompt(sFile, eResponse); }
    void PasswordRequest(QString &sPassword, bool &bCancel) override { m_owner->PasswordRequest(sPassword, bCancel); }
    void Progress(int32_t lCount, const QString &sMsg) override { m_owner->Progress(lCount, sMsg); }

private:
    cUnzipEvents *m_owner;
    int m_at;
    int m_seen = 0;
    std::function<void()> m_press;
};

// Returns the first of view's child menus that holds action, or nullptr; used both to check that
// the stop action sits in the list's menu and to find the popup to click.
QMenu *menuWith(QWidget *view, QAction *action)
{
    for (QMenu *menu : view->findChildren<QMenu *>()) {
        if (menu->actions().contains(action))
            return menu;
    }
    return nullptr;
}

} // namespace

class TestStopRun : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-stop-XXXXXX")};
    QTemporaryDir m_zips{QStringLiteral("/dev/shm/qf-stopzips-XXXXXX")};
    // Per archive set: the archives, each archive's entry names in entry
    // order, and the rows of a run nobody stopped.
    QMap<QString, QStringList> m_archives;
    QMap<QString, QStringList> m_entries;
    QMap<QString, QStringList> m_fullRows;

    // Writes the archive and records its entry names, in entry order, under its full path; a
    // failed write returns an empty string, which callers check, and records nothing.
    QString makeZip(const QString &name, const QVector<BuiltEntry> &entries)
    {
        const QString path = m_zips.filePath(name);
        if (!writeZip(path, entries))
            return {};
        for (const BuiltEntry &e : entries)
            m_entries[path] << QString::fromUtf8(e.name);
        return path;
    }

    // The tempUnzip folder under the TEMP folder set in initTestCase; a run must leave it empty
    // when its closing message appears, and gone afterwards.
    QString scratch() const { return m_temp.filePath(QStringLiteral("tempUnzip")); }

    // The window, loaded and active, its archive list filled with `set`.
    void prepare(Form1 &form, const QString &set)
    {
        form.Form_Load();
        form.show();
        form.activateWindow();
        // The window must be active before any key click, so that later presses reach the list.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        for (const QString &path : m_archives.value(set))
            form.archives()->appendRow(path);
    }

    // The stop action between runs: named, on Esc, in the results list's
    // menu, disabled; Esc with no run under way changes nothing.
    static void checkStopActionAtRest(Form1 &form, const FakeUi &fake)
    {
        QAction *stop = form.stopListingAction();
        QCOMPARE(stop->text(), QStringLiteral("Stop Listing"));
        QCOMPARE(stop->shortcut(), QKeySequence(Qt::Key_Escape));
        QVERIFY(menuWith(form.ListView2, stop));
        QVERIFY(!stop->isEnabled());
        // With no run under way, Esc on the results list must show no box; any box shown would
        // land in fake.messages.
        QTest::keyClick(form.ListView2, Qt::Key_Escape);
        QVERIFY(fake.messages.isEmpty());
    }

    static void pressEscDuringRun(Form1 &form)
    {
        // The enabled check makes sure the Esc really lands during a run.
        QVERIFY(form.stopListingAction()->isEnabled());
        QTest::keyClick(form.ListView2, Qt::Key_Escape);
    }

    static void chooseStopFromMenu(Form1 &form)
    {
        QAction *stop = form.stopListingAction();
        QVERIFY(stop->isEnabled());
        // Emitting the signal asks the window for its context menu without a real right click; the
        // shown menu is then found again by the action it holds and clicked at that action's
        // centre.
        emit form.ListView2->customContextMenuRequested(QPoint(5, 5));
        QMenu *menu = menuWith(form.ListView2, stop);
        QVERIFY(menu && menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(stop).center());
    }

    // The archives before the stop gave all their rows, the stopped one
    // those of the entries before it; nothing after.
    void checkRowsOfStoppedRun(const QStringList &rows, const QString &set, bool atRow, int stopped,
                               int filesOfStopped) const
    {
        const QStringList archives = m_archives.value(set);
        const QStringList full = m_fullRows.value(set);
        // kept is the row count the stopped run should have: every entry of the archives before
        // stopped, plus filesOfStopped; for the small set stopped in archive 1 after 2 files, 4 +
        // 2 = 6.
        int kept = filesOfStopped;
        for (int i = 0; i < stopped; ++i)
            kept += int(m_entries.value(archives[i]).size());
        // A stop from the row handler comes at a known row, so the rows must be exactly the first
        // kept rows of the unstopped run.
        if (atRow) {
            QCOMPARE(rows, full.mid(0, kept));
            return;
        }
        // A stop at an entry may leave the stopped archive's rows in another order, so earlier
        // archives are compared in order, and every remaining row is compared as a sorted set with
        // the stopped archive's first entries, which also fails on any extra row.
        QStringList expected = full.mid(0, kept - filesOfStopped);
        for (const QString &name : m_entries.value(archives[stopped]).mid(0, filesOfStopped))
            expected << archives[stopped] + QLatin1Char('/') + name;
        QCOMPARE(rows.mid(0, kept - filesOfStopped), expected.mid(0, kept - filesOfStopped));
        QStringList stoppedRows = rows.mid(kept - filesOfStopped);
        QStringList expectedStopped = expected.mid(kept - filesOfStopped);
        stoppedRows.sort();
        expectedStopped.sort();
        QCOMPARE(stoppedRows, expectedStopped);
    }

    // No mark before the stopped archive; its account on it and on every
    // archive after it.
    void checkMarksOfStoppedRun(ArchiveMarks *marks, const QString &set, int stopped, int filesOfStopped) const
    {
        const QStringList archives = m_archives.value(set);
        for (int i = 0; i < stopped; ++i)
            QVERIFY2(!marks->isMarked(i), qPrintable(marks->markText(i)));
        // Only a count of 1 is singular; 0 takes "files", giving "0 files listed; stopped after 0
        // files" for a stop at an archive's first entry.
        const QString files = filesOfStopped == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(filesOfStopped);
        QCOMPARE(marks->markText(stopped), archives[stopped] + ": " + files + " listed; stopped after " + files);
        for (int i = stopped + 1; i < archives.size(); ++i)
            QCOMPARE(marks->markText(i), archives[i] + ": 0 files listed; not listed: the run was stopped");
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_temp.isValid() && m_zips.isValid());
        // TEMP points into m_temp, where scratch() looks for the run's tempUnzip folder.
        qputenv("TEMP", m_temp.path().toLocal8Bit());
        setProgramFolderForTesting(QCoreApplication::applicationDirPath());

        // Six archives, a0.zip to a5.zip, each holding f0.txt to f3.txt with short text, make up
        // the "small" set in this order.
        for (int a = 0; a < 6; ++a) {
            QVector<BuiltEntry> entries;
            for (int f = 0; f < kFilesPerArchive; ++f)
                entries.append({QStringLiteral("f%1.txt").arg(f).toUtf8(), "file " + QByteArray::number(f)});
            const QString zip = makeZip(QStringLiteral("a%1.zip").arg(a), entries);
            QVERIFY(!zip.isEmpty());
            m_archives[QStringLiteral("small")] << zip;
        }
        // Entries big enough to be read and checked on worker threads.
        QRandomGenerator random(7);
        QVector<BuiltEntry> big;
        for (int f = 0; f < 8; ++f) {
            QByteArray data(80 * 1024, '\0');
            // The fixed seed gives the same contents on every run; fillRange writes 32-bit words,
            // hence size / 4 of them for 80 KiB.
            random.fillRange(reinterpret_cast<quint32 *>(data.data()), data.size() / 4);
            big.append({QStringLiteral("big%1.bin").arg(f).toUtf8(), data});
        }
        const QString bigZip = makeZip(QStringLiteral("big.zip"), big);
        QVERIFY(!bigZip.isEmpty());
        // The big set is big.zip, with its eight entries, followed by the first small archive.
        m_archives[QStringLiteral("big")] = QStringList{bigZip, m_archives[QStringLiteral("small")].first()};

        // One unstopped run per set: its rows, in the order they appeared, become the reference
        // that later runs compare against, and taken as a set they must be archive/entry for every
        // entry of every archive in the set.
        for (const QString &set : m_archives.keys()) {
            FakeUi fake;
            Form1 form;
            prepare(form, set);
            // The rows are read as soon as the click returns, so the run is expected to have ended
            // inside it.
            QTest::mouseClick(form.PushButton2, Qt::LeftButton);
            m_fullRows[set] = form.results()->rowTexts();
            QStringList expected;
            for (const QString &zip : m_archives[set])
                for (const QString &name : m_entries[zip])
                    expected << zip + QLatin1Char('/') + name;
            QStringList rows = m_fullRows[set];
            rows.sort();
            expected.sort();
            QCOMPARE(rows, expected);
        }
    }

    void stopsAtTheNextEntry_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QString>("trigger");  // what the user does, and when
        QTest::addColumn<int>("at");            // the row or entry (0-based) it comes at
        QTest::addColumn<int>("stopped");       // the archive stopped mid-way, -1: none
        QTest::addColumn<int>("filesOfStopped");

        QTest::newRow("no stop: the run is unchanged") << "small" << "none" << 0 << -1 << 0;
        // Row 5 is the second entry of archive 1: archive 0 keeps 4 rows and archive 1 keeps 2.
        QTest::newRow("Esc while a tree is walked") << "small" << "Esc at row" << 5 << 1 << 2;
        QTest::newRow("menu while a tree is walked") << "small" << "menu at row" << 8 << 2 << 1;
        // Cancel call 6 follows archive 0's four entries and archive 1's first two, the two files
        // expected as listed.
        QTest::newRow("Esc while an archive is extracted") << "small" << "Esc at entry" << 6 << 1 << 2;
        // Count 12 is the first entry of archive 3, after 3 × 4 entries, so that archive lists
        // nothing.
        QTest::newRow("Esc at an archive's first entry") << "small" << "Esc at entry" << 12 << 3 << 0;
        // Count 3 is the fourth of big.zip's eight entries: three are listed, and the small
        // archive after it is not listed.
        QTest::newRow("Esc while entries are checked ahead") << "big" << "Esc at entry" << 3 << 0 << 3;
    }

    void stopsAtTheNextEntry()
    {
        QFETCH(QString, set);
        QFETCH(QString, trigger);
        QFETCH(int, at);
        QFETCH(int, stopped);
        QFETCH(int, filesOfStopped);

        FakeUi fake;
        Form1 form;
        prepare(form, set);
        checkStopActionAtRest(form, fake);
        // QVERIFY and QCOMPARE inside a helper return only from the helper, so a failure there
        // must be checked for here.
        if (QTest::currentTestFailed())
            return;
        QAction *stop = form.stopListingAction();
        const auto pressEsc = [&] { pressEscDuringRun(form); };
        const auto chooseFromMenu = [&] { chooseStopFromMenu(form); };
        ResultsModel *results = form.results();
        if (trigger.endsWith(QLatin1String("at row"))) {
            // Reacts to the insertion whose first row is at; at is copied, while trigger is read
            // by reference when the handler fires.
            connect(results, &QAbstractItemModel::rowsInserted, &form, [&, at](const QModelIndex &, int first) {
                if (first == at)
                    trigger.startsWith(QLatin1String("Esc")) ? pressEsc() : chooseFromMenu();
            });
        }
        cUnzipEvents *windowEvents = form.archiveObject()->events();
        // Only "Esc at entry" passes a real count; every other trigger gets -1, which the counter
        // never reaches.
        EntryCounter counter(windowEvents, trigger == QLatin1String("Esc at entry") ? at : -1, pressEsc);
        // From here the library's callbacks reach the counter first, and it forwards them to the
        // window's handlers.
        form.archiveObject()->setEvents(&counter);
        bool enabledDuringRun = false;
        int scratchFilesAtDone = -1;
        // The closing message is the moment to count what is left in the scratch folder; zero
        // entries are expected then.
        fake.onMessage = [&](const ShownMessage &) {
            scratchFilesAtDone = int(QDir(scratch()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
        };
        // This value is overwritten on every inserted row, so it ends as the action's state at the
        // last row.
        connect(results, &QAbstractItemModel::rowsInserted, &form, [&] { enabledDuringRun = stop->isEnabled(); });

        QTest::mouseClick(form.PushButton2, Qt::LeftButton);

        // A stopped run says so, a finished one "Done."; the window back at rest.
        const QString closing = stopped < 0 ? QStringLiteral("Done.") : QStringLiteral("Stopped.");
        QCOMPARE(fake.messageTexts(), QStringList{closing});
        // The value stays -1 if no message came.
        QCOMPARE(scratchFilesAtDone, 0);
        QVERIFY(!QFileInfo::exists(scratch()));
        QVERIFY(enabledDuringRun);
        QVERIFY(!stop->isEnabled());
        QCOMPARE(form.mousePointer(), 0);
        QCOMPARE(form.ProgressBar1->value(), 0);

        const QStringList rows = results->rowTexts();
        ArchiveMarks *marks = form.archiveMarks();
        if (stopped < 0) {
            // An unstopped run repeats the reference rows exactly, order included, and marks no
            // archive.
            QCOMPARE(rows, m_fullRows.value(set));
            for (int i = 0; i < m_archives.value(set).size(); ++i)
                QVERIFY(!marks->isMarked(i));
            return;
        }
        checkRowsOfStoppedRun(rows, set, trigger.endsWith(QLatin1String("at row")), stopped, filesOfStopped);
        checkMarksOfStoppedRun(marks, set, stopped, filesOfStopped);
    }

    // Last: closing ends the application's event loop for good.
    void closingTheWindowStopsTheRunWithoutTheBox()
    {
        FakeUi fake;
        Form1 form;
        prepare(form, QStringLiteral("small"));
        // Closing from inside the handler for row 5 ends the run: rows 0 to 5, six in all, stay,
        // and no box is shown.
        connect(form.results(), &QAbstractItemModel::rowsInserted, &form, [&](const QModelIndex &, int first) {
            if (first == 5)
                form.close();
        });
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QVERIFY(fake.messages.isEmpty());
        QCOMPARE(form.results()->rowTexts(), m_fullRows.value(QStringLiteral("small")).mid(0, 6));
        QVERIFY(!QFileInfo::exists(scratch()));
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TestStopRun)
#include "tst_stoprun.moc"
