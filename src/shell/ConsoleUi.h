#pragma once
// The UI seam without a display (the command-line lister): boxes that
// report a problem go to standard error with their text and are answered at
// once; nothing else is shown. The "Done." box of a finished run is not
// printed.

#include "UiServices.h"

class ConsoleUi : public UiServices {
public:
    int messageBox(QWidget *parent, const QString &text, int style,
                   const QString &title) override;
    QString inputBox(QWidget *, const QString &, const QString &, const QString &) override
    {
        return {};
    }
    QStringList openFileNames(QWidget *, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return {}; }
    QString pickFolder(QWidget *, const QString &) override { return {}; }
    void setClipboardText(const QString &) override {}
    QString clipboardText() override { return {}; }
    bool openUrl(const QUrl &) override { return false; }

    int problemsShown() const { return m_problems; }

private:
    int m_problems = 0;
};
