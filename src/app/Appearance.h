#pragma once
// The optional skin: a Qt style sheet in x/o.cjs beside the program.

#include <QString>

class QWidget;

// Path of the skin file beside the program.
QString skinFilePath();

// When the skin file is there, turns the window's background to the system's
// button-face colour and applies the file to the window as a style sheet.
// Without it nothing changes. A file that cannot be read or is not text is
// skipped (with a warning) and never stops start-up.
void ApplySkin(QWidget *form1);
