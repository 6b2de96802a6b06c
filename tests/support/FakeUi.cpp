/*
 * Answers the UI seam for tests from scripted queues. Each call records what it was asked and
 * answers from the front of its queue, or with a fixed default when the queue is empty.
 * Construction installs the object with setUi and destruction sets the seam to null, so the fake
 * serves only while it is alive. The input, file, folder and clipboard-write calls first consult
 * failNext, which makes exactly one such call throw.
 */
#include "FakeUi.h"

#include "ErrorReport.h"

FakeUi::FakeUi() { setUi(this); }
FakeUi::~FakeUi() { setUi(nullptr); }

// Copies the description and clears the field before throwing, so only the next call fails and
// later ones succeed.
void FakeUi::maybeFail()
{
    if (failNext.isEmpty())
        return;
    const QString description = failNext;
    failNext.clear();
    throw RuntimeError(description);
}

int FakeUi::messageBox(QWidget *, const QString &text, int style, const QString &title)
{
    const ShownMessage m{text, style, title};
    messages << m;
    if (onMessage)
        onMessage(m);
    if (!messageAnswers.isEmpty())
        return messageAnswers.dequeue();
    // The default looks at the low four bits of the style: a Yes/No box answers No, and every
    // other box answers OK.
    return (style & 0x0F) == MsgStyle::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
}

QString FakeUi::inputBox(QWidget *, const QString &prompt, const QString &title,
                         const QString &defaultText)
{
    maybeFail();
    inputs << Prompt{prompt, title, defaultText};
    return inputAnswers.isEmpty() ? QString() : inputAnswers.dequeue();
}

QStringList FakeUi::openFileNames(QWidget *, const QString &title, const QString &filter)
{
    maybeFail();
    openDialogs << Dialog{title, filter};
    return openAnswers.isEmpty() ? QStringList() : openAnswers.dequeue();
}

QString FakeUi::saveFileName(QWidget *, const QString &title, const QString &filter)
{
    maybeFail();
    saveDialogs << Dialog{title, filter};
    return saveAnswers.isEmpty() ? QString() : saveAnswers.dequeue();
}

QString FakeUi::pickFolder(QWidget *, const QString &prompt)
{
    maybeFail();
    folderPrompts << prompt;
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

void FakeUi::setClipboardText(const QString &text)
{
    maybeFail();
    clipboard = text;
    ++clipboardWrites;
}

QString FakeUi::clipboardText() { return clipboard; }

bool FakeUi::openUrl(const QUrl &url)
{
    openedUrls << url;
    return openUrlResult;
}

// Returns the time before stepping it, so with the default step of 250, successive reads give 0,
// 250, 500.
qint64 FakeUi::monotonicMs()
{
    ++clockReads;
    const qint64 now = clockMs;
    clockMs += clockStepMs;
    return now;
}

double FakeUi::secondsSinceMidnight() { return midnightSeconds; }

// Each seed is recorded; with no scripted value the result is 0.5.
double FakeUi::seededRandom(quint32 seed)
{
    seeds << seed;
    return randomAnswers.isEmpty() ? 0.5 : randomAnswers.dequeue();
}

QStringList FakeUi::messageTexts() const
{
    QStringList out;
    for (const auto &m : messages)
        out << m.text;
    return out;
}
