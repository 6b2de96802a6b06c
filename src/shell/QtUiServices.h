#pragma once
#include "UiServices.h"

// The real dialogs, clipboard and desktop of Qt.
class QtUiServices : public UiServices {
public:
    int messageBox(QWidget *parent, const QString &text, int style,
                   const QString &title) override;
    QString inputBox(QWidget *parent, const QString &prompt, const QString &title,
                     const QString &defaultText) override;
    QStringList openFileNames(QWidget *parent, const QString &title,
                              const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &title,
                         const QString &filter) override;
    QString pickFolder(QWidget *parent, const QString &prompt) override;
    void setClipboardText(const QString &text) override;
    QString clipboardText() override;
    bool openUrl(const QUrl &url) override;
};

// Makes the Qt implementation the program's default seam (see setDefaultUi).
void installQtUiServices();
