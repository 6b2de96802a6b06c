#include "VendorLinks.h"

#include "ErrorReport.h"
#include "UiServices.h"
#include "WindowHost.h"

#include <QtGlobal>

namespace {
const char kVendorSite[] = "http://vantorel.example";
constexpr qint16 kLuckyDraw = 7;
} // namespace

QString contactPageAddress()
{
    return QLatin1String(kVendorSite) + QStringLiteral("/contact/");
}

QUrl homePageUrl()
{
    return QUrl(QLatin1String(kVendorSite) + QLatin1Char('/'));
}

void VendorLinks::PushButton9_Click()
{
    QWidget *form = m_host.dialogParent();
    ErrorReport rep(form, QStringLiteral("Form1.PushButton9_Click"));
    rep.run(100, [&] {
        ui().messageBox(form,
                        QStringLiteral("Questions? Please contact Team Vantorel at ")
                            + contactPageAddress(),
                        MsgStyle::OkOnly, QString());
    });
}

int MaybeOpenHomePage()
{
    // The fraction of the second is kept in the seed, so two starts within
    // the same second still draw differently.
    const double seconds = ui().secondsSinceMidnight();
    const auto seed = quint32(qMax(0.0, seconds) * 1000.0);
    const double r = ui().seededRandom(seed);
    const auto n = qint16(int(r * 100) + 1);
    if (n == kLuckyDraw) {
        try {
            ui().openUrl(homePageUrl());  // a refused URL is simply not opened
        } catch (...) {
            // Opening a web page is a courtesy; start-up goes on regardless.
        }
    }
    return n;
}
