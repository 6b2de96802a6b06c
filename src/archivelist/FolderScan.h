#pragma once
// "Add All Zip Files In Folder": asks for an extension and a folder and
// appends every matching file of the folder and of all its subfolders.

class WindowHost;

class FolderScan {
public:
    explicit FolderScan(WindowHost &host) : m_host(host) {}

    // Form1.PushButton4_Click. The pointer shows the hourglass while the
    // folders are searched, the default after.
    void PushButton4_Click();

private:
    WindowHost &m_host;
};
