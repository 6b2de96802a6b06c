#pragma once
// The archive list's own buttons: "Add Zip File(s)" and the "Clear List"
// under the list.

#include <QString>

class WindowHost;

class ArchiveRows {
public:
    explicit ArchiveRows(WindowHost &host) : m_host(host) {}

    // Form1.PushButton1_Click: the open dialog, several files at a time; one
    // row per chosen file, full path, in the dialog's order.
    void PushButton1_Click();
    // Form1.PushButton5_Click: every row removed, at once, without a question.
    void PushButton5_Click();

    // The open dialog's choices, in the classic "description|patterns|..."
    // form of the UI seam.
    static QString addDialogFilter();

private:
    WindowHost &m_host;
};
