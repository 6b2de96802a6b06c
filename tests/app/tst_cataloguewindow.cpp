// The catalogue through the real window: runs record into it, an unchanged
// archive is given back when the user asks for it, "Forget All Listings"
// empties it, and a file that is no catalogue is said once and left alone.

#include "CatalogueWindowFixture.h"

// The fixture is a base class, so the slots call setUp, reset, listed and recorded directly on the
// shared scratch folder and the two archives.
class TestCatalogueWindow : public QObject, public CatalogueWindowFixture {
    Q_OBJECT

private slots:
    // Setup runs once; if it fails, no test can run, because the archives or folders are missing.
    void initTestCase() { QVERIFY(setUp()); }
    // Deleting the data folder gives every test a fresh catalogue, and reuse is switched off
    // again.
    void init() { reset(); }

    void runsRecordIntoTheCatalogue()
    {
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        QVERIFY(!form.reuseAction()->isChecked());
        const QStringList rows = listed(form, {m_alpha, m_beta});
        QCOMPARE(fake.messageTexts(), QStringList{QStringLiteral("Done.")});
        QCOMPARE(rows.size(), 5);
        // A "*" search of the catalogue gives back the same rows, in the same order, as the
        // results list.
        QCOMPARE(recorded(), rows);
        // Masking out group and other read bits must leave nothing, so only the owner can read the
        // catalogue.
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
            // With reuse on, each of the 2 unchanged archives is marked once; with it off, both
            // are listed again, yet the rows match.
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
        // gamma is listed once, then rewritten under the same path with new.txt; the second run
        // must read it again instead of giving back old.txt.
        const QString gamma = makeZip(m_dir.filePath(QStringLiteral("gamma.zip")), {"old.txt"});
        listed(form, {gamma});
        QVERIFY(!makeZip(gamma, {"new.txt"}).isEmpty());
        QCOMPARE(listed(form, {gamma}), QStringList{gamma + "/new.txt"});
        QVERIFY(!form.archiveMarks()->leftOutText().contains(QStringLiteral("unchanged since")));
        // Only the new row is recorded, so the second run replaced gamma's earlier rows.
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
            // 8192 bytes of 'x' fill the path with a file that is no SQLite database.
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
            // Python's sqlite3 module edits the file without going through the program.
            sqlite.start(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                                         "c.executescript(sys.argv[2]); c.close()"),
                          catalogue(), sql});
            QVERIFY(sqlite.waitForFinished() && sqlite.exitCode() == 0);
            if (kind == QLatin1String("damaged")) {
                QFile f(catalogue());
                // Requiring more than 8192 bytes keeps the 4096-byte overwrite at the midpoint
                // inside the file: for 12288 bytes it covers 6144 to 10239.
                QVERIFY(f.open(QIODevice::ReadWrite) && f.size() > 8192);
                f.seek(f.size() / 2);
                f.write(QByteArray(4096, '\xA5'));
            }
        }
        // This snapshot is compared later to prove the program never writes to the unusable file.
        const QByteArray before = testfiles::readAll(catalogue());

        FakeUi fake;
        Form1 form;
        form.Form_Load();
        const QStringList rows = listed(form, {m_alpha, m_beta});
        QCOMPARE(rows.size(), 5);
        // The listing still gives all 5 rows; the two messages are the catalogue problem, then
        // "Done.".
        QCOMPARE(fake.messages.size(), 2);
        QVERIFY2(fake.messages.at(0).text.startsWith(QStringLiteral("The catalogue ") + catalogue()),
                 qPrintable(fake.messages.at(0).text));
        QVERIFY(fake.messages.at(0).text.contains(said));
        QVERIFY(fake.messages.at(0).text.contains(QStringLiteral("listed without recording")));
        QCOMPARE(fake.messages.at(1).text, QStringLiteral("Done."));
        QCOMPARE(testfiles::readAll(catalogue()), before);
        // Said again by the next run, once.
        listed(form, {m_alpha});
        // Each run repeats the problem once, so two more messages make 4.
        QCOMPARE(fake.messages.size(), 4);
        // Nor is it emptied when asked to forget all.
        fake.messageAnswers.enqueue(MsgAnswer::Yes);
        form.forgetAllAction()->trigger();
        // At least one more message comes, and the last one names the problem.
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

    // The queued answer replies to the confirmation that forget-all asks; Yes must empty the
    // catalogue, while No must keep every row.
    void forgetAllEmptiesTheCatalogue()
    {
        QFETCH(int, answer);
        FakeUi fake;
        Form1 form;
        form.Form_Load();
        const QStringList rows = listed(form, {m_alpha, m_beta});
        // The forget-all entry is offered in the archive marks menu.
        QVERIFY(form.archiveMarks()->menu()->actions().contains(form.forgetAllAction()));
        fake.messageAnswers.enqueue(answer);
        form.forgetAllAction()->trigger();
        QCOMPARE(recorded(), answer == MsgAnswer::Yes ? QStringList() : rows);
        // Recording goes on into the emptied catalogue.
        listed(form, {m_beta});
        // In both cases beta's search gives exactly its two rows, so recording beta again does not
        // duplicate them.
        QCOMPARE(recorded(QStringLiteral("beta")), (QStringList{m_beta + "/photo.jpg", m_beta + "/docs/report.pdf"}));
    }
};

QTEST_MAIN(TestCatalogueWindow)
#include "tst_cataloguewindow.moc"
