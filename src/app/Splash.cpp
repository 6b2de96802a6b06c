#include "Splash.h"

#include "AppPaths.h"
#include "UiServices.h"
#include "WindowHelpers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QSettings>
#include <QThread>

namespace {
const char kShowAgainKey[] = "ShowAgain";

// Extra strip below the picture that holds the check box, in twips.
constexpr int kStripTwips = 300;
constexpr int kCheckLeftTwips = 120;
constexpr int kCheckWidthTwips = 4215;
constexpr int kCheckHeightTwips = 375;
constexpr int kCheckGapTwips = 20;
// Frame lines only need to reach past the far edge; the window clips them.
constexpr int kLineLengthTwips = 10000;
constexpr int kLineInsetTwips = 10;

QSettings userSettings()
{
    return QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern"));
}

// "0" or absent means show. We only ever write "0" or "1"; any other number
// switches the splash off, and text that is no number at all is read as 0
// so a damaged setting cannot stop start-up.
bool splashSwitchedOff()
{
    const QString text = userSettings().value(kShowAgainKey).toString().trimmed();
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    return isNumber && value != 0.0;
}

QWidget *makeLine(QWidget *parent, const char *name)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QLatin1String(name));
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Qt::black);
    line->setPalette(pal);
    line->setAutoFillBackground(true);
    return line;
}
} // namespace

QString splashPicturePath()
{
    const QString folder = joinPath(programFolder(), QStringLiteral("Splash"));
    // "*.*" means every file; no name filter, and the folder's own order.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    const QString path = joinPath(folder, names.isEmpty() ? QString() : names.first());
    return FileExists(path) ? path : QString();
}

Splash::Splash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Splash"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Check1 = new QCheckBox(QStringLiteral("Hide this at next startup"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setFont(QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    QPalette checkPal = Check1->palette();
    checkPal.setColor(QPalette::Window, Qt::white);
    checkPal.setColor(QPalette::Button, Qt::white);  // a button fills with this role
    Check1->setPalette(checkPal);
    Check1->setAutoFillBackground(true);
    Check1->setGeometry(twips(kCheckLeftTwips), 0, twips(kCheckWidthTwips),
                        twips(kCheckHeightTwips));
    connect(Check1, &QCheckBox::clicked, this, &Splash::Check1_Click);

    Line1 = makeLine(this, "Line1");
    Line2 = makeLine(this, "Line2");
    Line3 = makeLine(this, "Line3");
    Line4 = makeLine(this, "Line4");
}

void Splash::SplashShow()
{
    if (splashSwitchedOff())
        return;
    const QString path = splashPicturePath();
    if (path.isEmpty())
        return;
    // A file that is no picture means no splash, never a failed start.
    const QPixmap picture(path);
    if (picture.isNull())
        return;

    setWindowTitle(QStringLiteral("Quillfern"));
    layOut(picture);
    // Centred before it is shown: the window is frameless, so its size is
    // final already, and it never appears in the corner first.
    CenterForm(this);
    show();
    PauseSeconds(4);
    hide();
}

void Splash::layOut(const QPixmap &picture)
{
    const int imageWidth = twipsOfPixels(picture.width());
    const int imageHeight = twipsOfPixels(picture.height()) + kStripTwips;

    Image1->setPixmap(picture);
    Image1->setGeometry(0, 0, twips(imageWidth), twips(imageHeight));
    resize(twips(imageWidth), twips(imageHeight));

    Check1->move(twips(kCheckLeftTwips),
                 twips(imageHeight - kCheckHeightTwips - kCheckGapTwips));

    const int length = twips(kLineLengthTwips);
    Line1->setGeometry(0, 0, 1, length);
    Line2->setGeometry(0, 0, length, 1);
    Line3->setGeometry(twips(imageWidth - kLineInsetTwips), 0, 1, length);
    Line4->setGeometry(0, twips(imageHeight - kLineInsetTwips), length, 1);

    Check1->raise();
    for (QWidget *line : {Line1, Line2, Line3, Line4})
        line->raise();
}

void Splash::Check1_Click()
{
    QSettings settings = userSettings();
    settings.setValue(kShowAgainKey, Check1->isChecked() ? QStringLiteral("1")
                                                         : QStringLiteral("0"));
    settings.sync();
}

void Splash::PauseSeconds(double seconds)
{
    const qint64 start = ui().monotonicMs();
    const qint64 span = qint64(seconds * 1000.0);
    while (ui().monotonicMs() - start < span) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Keeps the wait from spinning a core; still answers within 10 ms.
        QThread::msleep(10);
    }
}
