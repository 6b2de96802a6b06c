#pragma once
// The bodies of the main window's two export buttons, "Copy Results To
// Clipboard" (Form1::PushButton3_Click) and "Save Results As Text File"
// (Form1::PushButton6_Click). Failures go to the shared error report.

#include <QString>
#include <functional>

class QAbstractItemModel;
class QWidget;

// The classic filter text handed to the save dialog.
inline constexpr const char kSaveFilter[] = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*|";

// The box shown after every click of "Copy Results To Clipboard".
QString copiedMessageText();

void copyResultsClicked(QWidget *form, QAbstractItemModel *results);

// `setPointer` sets the window's pointer: 11 hourglass, 0 default.
void saveResultsClicked(QWidget *form, QAbstractItemModel *results,
                        const std::function<void(int)> &setPointer);
