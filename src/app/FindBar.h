#pragma once
// The slim find field along the bottom edge of the results list: the text
// to look for, and how many rows it leaves shown and ticked. Esc in the
// field asks to close it, but not while a listing run is under way: then
// Esc is the run's (it stops the run) and the field leaves it alone.

#include <QFrame>
#include <functional>

class QLabel;
class QLineEdit;

class FindBar : public QFrame {
    Q_OBJECT
public:
    // `runUnderWay` tells whether Esc belongs to a listing run.
    FindBar(QWidget *parent, std::function<bool()> runUnderWay);

    QLineEdit *field() const { return m_field; }
    QLabel *countsLabel() const { return m_counts; }
    void setCountsText(const QString &text);

signals:
    void textChanged(const QString &text);
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    QLabel *m_counts;
    std::function<bool()> m_runUnderWay;
};
