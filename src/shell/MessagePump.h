#pragma once
// Lets pending window messages through from long loops (folder scans, the
// walk of an extracted tree, building the export text), but at most once
// every ~30 ms: a walk of 100,000 files would otherwise spend its time in
// the event loop.

// Processes pending events when at least 30 ms have passed since the last
// time and a GUI application exists; otherwise returns at once. A console
// program (the command-line lister) has no window to keep alive.
void pumpEvents();

// Waits about `ms` milliseconds. A GUI application lets window messages
// through meanwhile (repaints, clicks), so a window waiting for something
// stays alive; a console program simply sleeps.
void waitLettingMessagesThrough(int ms);
