#pragma once
// The one seam for everything modal or external: message boxes, the input
// box, file and folder dialogs, the clipboard, opening URLs and folders, the
// clock and the random generator. The window uses QtUiServices, the
// command-line lister ConsoleUi; tests install a scripted implementation and
// read back what was shown.

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

// Message box styles and answers, numbered as the classic message box API.
namespace MsgStyle {
constexpr int OkOnly = 0;
constexpr int YesNo = 4;
constexpr int Exclamation = 48;
}
namespace MsgAnswer {
constexpr int Ok = 1;
constexpr int Yes = 6;
constexpr int No = 7;
}

class UiServices {
public:
    virtual ~UiServices() = default;

    // A modal message box. An empty title means the application's title.
    virtual int messageBox(QWidget *parent, const QString &text, int style,
                           const QString &title) = 0;
    // A modal text prompt; returns "" on Cancel.
    virtual QString inputBox(QWidget *parent, const QString &prompt,
                             const QString &title, const QString &defaultText) = 0;
    // Open dialog allowing several files; returns full paths in dialog order.
    virtual QStringList openFileNames(QWidget *parent, const QString &title,
                                      const QString &filter) = 0;
    // Save dialog: no default suffix, no overwrite question; "" on Cancel.
    virtual QString saveFileName(QWidget *parent, const QString &title,
                                 const QString &filter) = 0;
    // Folder chooser; absolute path or "" on Cancel.
    virtual QString pickFolder(QWidget *parent, const QString &prompt) = 0;

    virtual void setClipboardText(const QString &text) = 0;
    virtual QString clipboardText() = 0;

    // Hands a URL (web page or local folder) to the desktop; never waits.
    virtual bool openUrl(const QUrl &url) = 0;

    // The system's clock and generator unless an implementation scripts them.
    // Monotonic milliseconds, for waits.
    virtual qint64 monotonicMs();
    // Seconds since midnight, for seeding the random generator.
    virtual double secondsSinceMidnight();
    // Seeds the generator, then draws 0 <= r < 1.
    virtual double seededRandom(quint32 seed);
};

// The services of the running program: the installed ones, else the
// program's default, else a ConsoleUi. Tests replace them with setUi().
UiServices &ui();
// Installs another implementation (not owned); nullptr restores the default.
void setUi(UiServices *services);
// The program's own implementation (not owned), set once at start-up.
void setDefaultUi(UiServices *services);
