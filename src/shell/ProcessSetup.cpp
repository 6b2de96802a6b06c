#include "ProcessSetup.h"

#include <QByteArray>

void prepareProcess()
{
#if defined(Q_OS_UNIX)
    if (!qEnvironmentVariableIsSet("TZ"))
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
#endif
}
