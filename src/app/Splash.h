#pragma once
// The start-up splash: the first picture of the Splash folder beside the
// program, shown for four seconds with a "Hide this at next startup" box.

#include <QWidget>

class QCheckBox;
class QLabel;

class Splash : public QWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);

    // Shows the splash for four seconds and hides it again; returns at once
    // when the user switched it off or there is no picture to show.
    void SplashShow();

    QLabel *Image1 = nullptr;
    QCheckBox *Check1 = nullptr;
    QWidget *Line1 = nullptr;  // left edge
    QWidget *Line2 = nullptr;  // top edge
    QWidget *Line3 = nullptr;  // right edge
    QWidget *Line4 = nullptr;  // bottom edge

private slots:
    void Check1_Click();

private:
    void layOut(const QPixmap &picture);
    // Waits while pending events are handled, on the monotonic clock of the
    // UI seam, so the wait cannot stretch across midnight.
    void PauseSeconds(double seconds);
};

// The picture the splash would show: the first ordinary file of the Splash
// folder, in the order the folder lists it; "" when there is none.
QString splashPicturePath();
