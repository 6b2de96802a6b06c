// The catalogue through the real quillfern-list, recording: what it
// records, what it gives back and when it lists again, a run killed
// half-way, and two runs recording at once.

#include "CatalogueTestFiles.h"
#include "ListerProcess.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <utime.h>

class TestCatalogue : public QObject, private TwoArchivesFolder {
    Q_OBJECT

private slots:
    void init() { QVERIFY(freshFolder()); }

    void reuseGivesTheSameRows_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << "text";
        QTest::newRow("jsonl") << "jsonl";
        QTest::newRow("tsv") << "tsv";
    }
    void reuseGivesTheSameRows()
    {
        QFETCH(QString, format);
        const QStringList args{QStringLiteral("--format"), format, m_a, m_b};
        const ListerResult fresh = runLister(args);
        const ListerResult first = runLister(QStringList{QStringLiteral("--catalogue"), m_db} + args);
        const ListerResult again = runLister(QStringList{QStringLiteral("--catalogue"), m_db} + args);
        QCOMPARE(fresh.exitCode, 0);
        QCOMPARE(first.lines, fresh.lines);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.err.isEmpty(), qPrintable(again.err));
        // Given back: the account says so (in the formats that carry it).
        QStringList files;
        for (const QString &line : again.lines)
            if (!line.contains(kNote))
                files << line;
        QCOMPARE(files, fresh.lines);
        if (format != QLatin1String("text"))
            QCOMPARE(again.lines.size() - files.size(), 2);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(m_db).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // The archive is listed again, and its rows are the new ones.
    void changedArchiveIsListedAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("same size and time, new inode") << "replace";
        QTest::newRow("change time only") << "chmod";
        QTest::newRow("--recheck") << "recheck";
        QTest::newRow("other names encoding") << "encoding";
    }
    void changedArchiveIsListedAgain()
    {
        QFETCH(QString, change);
        const QStringList record{QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"),
                                 QStringLiteral("jsonl"), m_a};
        QCOMPARE(runLister(record).exitCode, 0);
        QStringList args = record;
        if (change == QLatin1String("replace")) {
            struct stat before {};
            QCOMPARE(::stat(QFile::encodeName(m_a).constData(), &before), 0);
            // The same lengths: the same size; the old time set back.
            const QString other = makeZip(m_dir->path(), QStringLiteral("new.zip"),
                                          {QStringLiteral("top.mx"), QStringLiteral("docs/report1.txt"),
                                           QStringLiteral("docs/report2.txt"), QStringLiteral("img/Pic.PNG")});
            const struct utimbuf times{before.st_atime, before.st_mtime};
            QCOMPARE(::utime(QFile::encodeName(other).constData(), &times), 0);
            QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(m_a).constData()), 0);
            QCOMPARE(QFileInfo(m_a).size(), qint64(before.st_size));
        } else if (change == QLatin1String("chmod")) {
            QVERIFY(QFile::setPermissions(m_a, QFile::ReadOwner));
        } else if (change == QLatin1String("recheck")) {
            args << QStringLiteral("--recheck");
        } else {
            args << QStringLiteral("--names-encoding") << QStringLiteral("CP866");
        }
        const ListerResult again = runLister(args);
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(!again.lines.join(QLatin1Char('\n')).contains(kNote), qPrintable(again.lines.join('\n')));
        args.removeAll(QStringLiteral("--recheck"));
        const ListerResult fresh = runLister(args.mid(2));
        QCOMPARE(again.lines, fresh.lines);
        // Recorded anew: the next run gives back what this one listed.
        const ListerResult third = runLister(args);
        QVERIFY(third.lines.join(QLatin1Char('\n')).contains(kNote));
        QCOMPARE(withoutAccounts(third.lines), fresh.lines);
    }

    // An entry that could not be written (here a file where a folder must
    // go, but as well a full disk) may be this machine's doing: such a
    // listing is not given back; the next run lists the archive again.
    void unwrittenEntriesAreListedAgain()
    {
        const QString clash = makeZip(m_dir->path(), QStringLiteral("clash.zip"),
                                      {QStringLiteral("x"), QStringLiteral("x/y")});
        const QStringList args{QStringLiteral("--catalogue"), m_db, QStringLiteral("--format"),
                               QStringLiteral("jsonl"), clash, m_a};
        const ListerResult first = runLister(args);
        QCOMPARE(first.exitCode, 1);
        QVERIFY(first.err.contains(QLatin1String("could not be written")));
        const ListerResult again = runLister(args);
        QCOMPARE(again.exitCode, 1);
        // Only the archive listed whole comes back from the catalogue.
        QCOMPARE(again.lines.filter(kNote).size(), 1);
        QVERIFY(again.lines.filter(kNote).at(0).contains(QLatin1String("a.zip")));
        QCOMPARE(withoutAccounts(again.lines), withoutAccounts(first.lines));
    }

    // kill -9 in the middle of a run: the file is sound and holds every
    // archive finished before, with all its rows.
    void killedRunKeepsFinishedArchives()
    {
        QStringList archives;
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("dir%1/file%2.txt").arg(i % 7).arg(i);
        for (int i = 0; i < 300; ++i)
            archives << makeZip(m_dir->path(), QStringLiteral("k%1.zip").arg(i, 3, 10, QLatin1Char('0')), names);
        QTemporaryDir scratch(QStringLiteral("/dev/shm/qf-cat-XXXXXX"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), scratch.path());
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(listerProgram(), QStringList{QStringLiteral("--catalogue"), m_db, QStringLiteral("--quiet")} + archives);
        QVERIFY(p.waitForStarted());
        // Until three archives are recorded (or the run ends first, which
        // fails below).
        const char *count = "SELECT count(*) FROM archive";
        while (p.state() == QProcess::Running && query(m_db, count).value(0).toInt() < 3)
            p.waitForFinished(20);
        QCOMPARE(p.state(), QProcess::Running);
        p.kill();
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(query(m_db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        const int recorded = query(m_db, count).value(0).toInt();
        QVERIFY(recorded >= 3 && recorded < 300);
        QCOMPARE(query(m_db, "SELECT DISTINCT row_count FROM archive"), QStringList{QStringLiteral("200")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM entry"), QStringList{QString::number(recorded * 200)});
        // Finished archives in order: the first ones of the list.
        QCOMPARE(query(m_db, "SELECT shown FROM archive ORDER BY first_row"), archives.mid(0, recorded));
    }

    void twoRecordersAtOnce()
    {
        QStringList archives;
        for (int i = 0; i < 40; ++i)
            archives << makeZip(m_dir->path(), QStringLiteral("t%1.zip").arg(i),
                                {QStringLiteral("x%1/a.txt").arg(i), QStringLiteral("b%1.txt").arg(i)});
        QTemporaryDir s1(QStringLiteral("/dev/shm/qf-cat-XXXXXX")), s2(QStringLiteral("/dev/shm/qf-cat-XXXXXX"));
        QProcess p1, p2;
        for (QProcess *p : {&p1, &p2}) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TEMP"), (p == &p1 ? s1 : s2).path());
            p->setProcessEnvironment(env);
        }
        // Both over every archive, one from each end.
        QStringList reversed(archives.crbegin(), archives.crend());
        p1.start(listerProgram(), QStringList{QStringLiteral("--catalogue"), m_db} + archives);
        p2.start(listerProgram(), QStringList{QStringLiteral("--catalogue"), m_db} + reversed);
        for (QProcess *p : {&p1, &p2}) {
            QVERIFY(p->waitForFinished(300000));
            QCOMPARE(p->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(p->readAllStandardError()), QString());
        }
        QCOMPARE(query(m_db, "PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM archive"), QStringList{QStringLiteral("40")});
        QCOMPARE(query(m_db, "SELECT count(*) FROM entry"), QStringList{QStringLiteral("80")});
    }

    // Recorded with its depth and its chains, given back as a fresh nested
    // listing gives it; at another depth the archive is listed again.
    void nestedListingIsReusedAtItsDepth_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << "text";
        QTest::newRow("jsonl") << "jsonl";
        QTest::newRow("tsv") << "tsv";
    }
    void nestedListingIsReusedAtItsDepth()
    {
        QFETCH(QString, format);
        const QString outer = makeNestedZip(m_dir->path());
        QVERIFY(!outer.isEmpty());
        const QStringList catalogue{QStringLiteral("--catalogue"), m_db};
        const QStringList args{QStringLiteral("--nested"), QStringLiteral("--format"), format, outer, m_a};
        const ListerResult fresh = runLister(args);
        QCOMPARE(fresh.exitCode, 0);
        QVERIFY(fresh.lines.join('\n').contains(QLatin1String("com/example/App.class")));
        QCOMPARE(runLister(catalogue + args).lines, fresh.lines);
        const char *listedAt = "SELECT listed_at FROM archive ORDER BY id";
        const QStringList recorded = query(m_db, listedAt);
        const ListerResult again = runLister(catalogue + args);
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(withoutAccounts(again.lines), withoutAccounts(fresh.lines));
        // Given back, not listed and recorded anew.
        QCOMPARE(query(m_db, listedAt), recorded);
        if (format != QLatin1String("text"))
            QCOMPARE(again.lines.filter(kNote).size(), 2);
        QCOMPARE(query(m_db, "SELECT DISTINCT depth FROM archive"), QStringList{QStringLiteral("3")});

        for (const QStringList &depth : {QStringList{QStringLiteral("--nested=1")}, QStringList()}) {
            const QStringList other = depth + args.mid(1);
            const ListerResult listed = runLister(catalogue + other);
            QVERIFY2(!listed.lines.join('\n').contains(kNote), qPrintable(listed.lines.join('\n')));
            QCOMPARE(listed.lines, runLister(other).lines);
        }
    }
};

QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
