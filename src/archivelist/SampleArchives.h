#pragma once
// "Load Sample/Example Zips": the sample archives shipped in the Samples
// folder beside the program.

#include <QString>

class WindowHost;

// The Samples folder beside the program (no trailing separator).
QString samplesFolder();

class SampleArchives {
public:
    explicit SampleArchives(WindowHost &host) : m_host(host) {}

    // Form1.PushButton8_Click: appends every file of the Samples folder (no
    // subfolders, no name or extension test), then offers to open the
    // folder; on Yes hands it to the desktop without waiting.
    void PushButton8_Click();

private:
    WindowHost &m_host;
};
