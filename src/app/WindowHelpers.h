#pragma once
// Small helpers every window of the program shares: centring, a file test,
// twips, the hand cursor file and the built-in resources.

#include <QCursor>
#include <QString>

class QWidget;

// Window measures are given in twips; 15 twips make one pixel at 96 dpi.
constexpr int kTwipsPerPixel = 15;
// Pixels of a measure in twips.
constexpr int twips(int t) { return t / kTwipsPerPixel; }
// Twips of a measure in pixels (a picture's size).
constexpr int twipsOfPixels(int pixels) { return pixels * kTwipsPerPixel; }

// Centres the window (its frame) on the screen it belongs to.
void CenterForm(QWidget *form);

// True when `path` names a file whose modification time can be read. Folders,
// a path ending in a separator, devices and pipes give false: every caller
// goes on to load the file as a picture or cursor.
bool FileExists(const QString &path);

// Loads a Windows .cur (or .ico) file with its hotspot, which Qt's image
// reader drops. `*ok` is false when the file is not a readable cursor; the
// arrow is returned then.
QCursor loadCursorFile(const QString &path, bool *ok);

// Registers the resources compiled into the start-up library (the window
// icon ":/quillfern.png"). Call once after the application object exists.
void initStartupResources();
