#pragma once
// The three states of the main window's mouse pointer, numbered as the
// classic mouse-pointer property: every long operation sets Hourglass when
// it begins and Default when it ends; Custom shows the hand cursor.

namespace Pointer {
constexpr int Default = 0;
constexpr int Hourglass = 11;
constexpr int Custom = 99;
}
