#pragma once
// A scripted stand-in for the UI seam: tests queue the answers the user
// would give and read back everything that was shown or opened.

#include "UiServices.h"

#include <QList>
#include <QQueue>
#include <functional>

struct ShownMessage {
    QString text;
    int style = 0;
    QString title;
};

class FakeUi : public UiServices {
public:
    FakeUi();  // installs itself with setUi()
    ~FakeUi() override;  // restores the real services

    // Scripted answers, taken in order; when a queue is empty the default
    // answer is used (OK / "" / no files / cancel).
    QQueue<int> messageAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> openAnswers;
    QQueue<QString> saveAnswers;
    QQueue<QString> folderAnswers;
    QQueue<double> randomAnswers;

    // When set, the next seam call that shows a dialog or touches the
    // clipboard throws a RuntimeError with this description (and clears it).
    QString failNext;

    // Called when a box is shown, before it "closes" (e.g. to inspect state).
    std::function<void(const ShownMessage &)> onMessage;

    // What happened.
    QList<ShownMessage> messages;
    struct Prompt { QString prompt, title, defaultText; };
    QList<Prompt> inputs;
    struct Dialog { QString title, filter; };
    QList<Dialog> openDialogs, saveDialogs;
    QStringList folderPrompts;
    QList<QUrl> openedUrls;
    bool openUrlResult = true;
    QList<quint32> seeds;
    QString clipboard;
    int clipboardWrites = 0;

    // Clock: each read advances it by `clockStepMs`.
    qint64 clockMs = 0;
    qint64 clockStepMs = 250;
    int clockReads = 0;
    double midnightSeconds = 43200.5;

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
    qint64 monotonicMs() override;
    double secondsSinceMidnight() override;
    double seededRandom(quint32 seed) override;

    QStringList messageTexts() const;

private:
    void maybeFail();
};
