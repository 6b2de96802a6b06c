/*
 * Turns an exception thrown by one numbered statement into the report text, shows it through ui()
 * and counts the failure so the caller can carry on.
 */
#include "ErrorReport.h"

#include "UiServices.h"

RuntimeError::RuntimeError(const QString &description)
    : std::runtime_error(description.toStdString()), m_description(description)
{
}

QString errorReportText(const QString &description, const QString &location, int line)
{
    // The description comes first, then the location and statement number on the next line, a
    // blank line and the closing request. CR LF and CR CR are the box's line breaks.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ")
           + QString::number(line) + QStringLiteral("\r\r")
           + QStringLiteral("Please email screenshot of this message to ")
           + QLatin1String(kSupportAddress);
}

ErrorReport::ErrorReport(QWidget *parent, const QString &operation)
    : m_parent(parent),
      m_location(QStringLiteral("in Marrowby11/7/2013.") + operation + QLatin1Char(' '))
{
}

bool ErrorReport::run(int line, const std::function<void()> &statement)
{
    QString description;
    try {
        statement();
        return true;
    } catch (const RuntimeError &e) {
        description = e.description();
    } catch (const std::bad_alloc &) {
        description = QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        description = QString::fromLocal8Bit(e.what());
    }
    ++m_failures;
    ui().messageBox(m_parent, errorReportText(description, m_location, line),
                    MsgStyle::Exclamation, QStringLiteral("Application Error"));
    return false;
}
