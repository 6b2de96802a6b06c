#pragma once
// The two links to the vendor's web site: the Help message and the home
// page opened at about one start in a hundred.

#include <QString>
#include <QUrl>

class WindowHost;

QString contactPageAddress();  // "http://vantorel.example/contact/"
QUrl homePageUrl();            // "http://vantorel.example/"

class VendorLinks {
public:
    explicit VendorLinks(WindowHost &host) : m_host(host) {}

    // Form1.PushButton9_Click, the Help button: names the contact page in a
    // plain message box (statement 100).
    void PushButton9_Click();

private:
    WindowHost &m_host;
};

// Draws n from 1 to 100 with the generator seeded from the time of day and
// opens the home page when n is 7. Never waits, and a failure to open the
// page does not stop start-up. Returns the number drawn.
int MaybeOpenHomePage();
