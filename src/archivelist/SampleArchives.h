#pragma once
// "Load Sample/Example Zips": the sample archives shipped in the Samples
// folder beside the program.

#include <QString>
#include <functional>

class QWidget;

// The Samples folder beside the program (no trailing separator).
QString samplesFolder();
// The handler body of Form1.PushButton8_Click: appends every file of the
// Samples folder (no subfolders, no name or extension test), then offers to
// open the folder; on Yes hands it to the desktop without waiting.
void loadSampleArchives(QWidget *form, const std::function<void(const QString &)> &appendRow);
