#pragma once
// The main window's two export buttons, "Copy Results To Clipboard" and
// "Save Results As Text File", over the results list the host hands out.
// Failures go to the shared error report.

#include <QString>

class WindowHost;

// The classic filter text handed to the save dialog.
inline constexpr const char kSaveFilter[] = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";

// The box shown after every click of "Copy Results To Clipboard".
QString copiedMessageText();

class ResultsExport {
public:
    explicit ResultsExport(WindowHost &host) : m_host(host) {}

    // Form1.PushButton3_Click: the ticked rows to the clipboard, then the
    // box saying how to paste them.
    void PushButton3_Click();
    // Form1.PushButton6_Click: the save dialog, then the ticked rows to the
    // chosen file with the hourglass up while it is written.
    void PushButton6_Click();

private:
    WindowHost &m_host;
};
