#pragma once
// "Show What Was Left Out...": the accounts of a listing run in a window of
// their own, as text the user can select and copy.

#include <QDialog>

class QPlainTextEdit;

class LeftOutWindow : public QDialog {
    Q_OBJECT
public:
    explicit LeftOutWindow(QWidget *parent = nullptr);

    void setAccounts(const QString &text);
    QString accounts() const;
    QPlainTextEdit *textView() const { return m_text; }

private:
    QPlainTextEdit *m_text;
};
