/*
 * On Unix, pins the time-zone file once when TZ is unset and ignores SIGXFSZ; elsewhere does
 * nothing.
 */
#include "ProcessSetup.h"

#include <QByteArray>

#if defined(Q_OS_UNIX)
#include <csignal>
#endif

void prepareProcess()
{
#if defined(Q_OS_UNIX)
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
