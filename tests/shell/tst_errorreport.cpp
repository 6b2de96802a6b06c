// The shared error report: exact text, one box per failing statement, the
// operation going on with the next statement, and a failure in a called
// routine reported as the caller's statement.

#include "ErrorReport.h"
#include "FakeUi.h"

#include <QtTest>

namespace {
// Throws with nothing catching it in between, so the failure reaches the caller's statement and is
// reported under the caller's operation and line, with no box of its own.
void routineWithoutReport(QStringList &trace)
{
    trace << QStringLiteral("routine started");
    throw RuntimeError(QStringLiteral("Path not found"));
}
} // namespace

class TestErrorReport : public QObject {
    Q_OBJECT
private slots:
    // Each row runs the test below once with a different operation name, and that name must appear
    // verbatim in the box text.
    void failingStatementShowsExactBoxOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("button") << "Form1.PushButton2_Click";
        QTest::newRow("kill folder") << "modKillFolder.KillFolder";
        QTest::newRow("save") << "Form1.PushButton6_Click";
    }
    void failingStatementShowsExactBoxOnce()
    {
        QFETCH(QString, operation);
        FakeUi fake;
        ErrorReport rep(nullptr, operation);
        QStringList trace;
        QVERIFY(rep.run(138, [&] { trace << QStringLiteral("138"); }));
        // The throw leaves the lambda, so "after throw" is never appended, and run returns false
        // for the failed statement.
        QVERIFY(!rep.run(140, [&] { routineWithoutReport(trace); trace << QStringLiteral("after throw"); }));
        // The statement after a failure still runs, so one failing statement does not end the
        // operation.
        QVERIFY(rep.run(142, [&] { trace << QStringLiteral("142"); }));

        QCOMPARE(trace, (QStringList{QStringLiteral("138"), QStringLiteral("routine started"),
                                     QStringLiteral("142")}));
        QCOMPARE(fake.messages.size(), 1);
        QCOMPARE(fake.messages[0].title, QStringLiteral("Application Error"));
        QCOMPARE(fake.messages[0].style, 48);
        // The expected text is the description, CRLF, a fixed prefix, the operation, " at line "
        // with the number given to run, then two bare CRs and a fixed closing request.
        QCOMPARE(fake.messages[0].text,
                 QStringLiteral("Path not found\r\nin Marrowby11/7/2013.") + operation
                     + QStringLiteral(" at line 140"
                                      "\r\rPlease email screenshot of this message to support@vantorel.example"));
        QCOMPARE(rep.failures(), 1);
    }

    // A std::exception is caught as well, and its what() text takes the place of the description.
    void standardExceptionsAreReportedToo()
    {
        FakeUi fake;
        ErrorReport rep(nullptr, QStringLiteral("Form1.PushButton6_Click"));
        rep.run(116, [] { throw std::runtime_error("disk full"); });
        QVERIFY(fake.messages.value(0).text.startsWith(QStringLiteral("disk full\r\n")));
        QVERIFY(fake.messages.value(0).text.contains(QStringLiteral("PushButton6_Click at line 116\r\r")));
    }
};

QTEST_MAIN(TestErrorReport)
#include "tst_errorreport.moc"
