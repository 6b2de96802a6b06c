#include "CommandLineArchives.h"
#include "Form1.h"
#include "ProcessSetup.h"
#include "QtUiServices.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt would stop with a plug-in error; say it plainly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "Quillfern needs a graphical display and none is available "
                             "(DISPLAY is not set); quillfern-list lists archives without one.\n");
        return 1;
    }
#endif
    prepareProcess();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationName(QStringLiteral("Quillfern"));
    initStartupResources();
    installQtUiServices();

    Form1 form;
    form.Form_Load();
    // Archives the program was opened with (a file manager's "Open with").
    form.appendArchives(archivesFromCommandLine(QCoreApplication::arguments().mid(1)));
    form.show();
    return app.exec();
}
