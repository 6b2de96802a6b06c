#pragma once
// The shared error report of the guarded operations (the nine button
// handlers and KillFolder). Each numbers its statements 100, 102, ...; a
// statement that throws shows one "Application Error" box naming the
// operation and the statement, and the operation carries on with the next
// statement. Routines without a report of their own simply throw: the
// failure surfaces at the calling statement.

#include <QString>
#include <functional>
#include <stdexcept>

class QWidget;

// A failure with a description, as shown in the first line of the report.
class RuntimeError : public std::runtime_error {
public:
    explicit RuntimeError(const QString &description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

inline constexpr const char kSupportAddress[] = "support@vantorel.example";

// The exact report text for a failure of statement `line` in `location`.
QString errorReportText(const QString &description, const QString &location, int line);

class ErrorReport {
public:
    // `operation` is the routine's qualified name, e.g. "Form1.PushButton2_Click"
    // or "modKillFolder.KillFolder"; `parent` owns the box.
    ErrorReport(QWidget *parent, const QString &operation);

    // Runs one numbered statement. Returns true when it completed; on a
    // failure shows the report and returns false so the caller goes on.
    bool run(int line, const std::function<void()> &statement);

    QString location() const { return m_location; }
    int failures() const { return m_failures; }

private:
    QWidget *m_parent;
    QString m_location;
    int m_failures = 0;
};
