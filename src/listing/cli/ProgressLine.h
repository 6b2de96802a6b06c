#pragma once
// The line on a terminal's standard error that tells how far a long run
// has come: rewritten in place with a carriage return, taken away before
// anything else is said there and at the end.

#include <QByteArray>

// Whether the file descriptor is a terminal.
bool isTerminal(int fd);

class ProgressLine {
public:
    // `enabled` false: every call does nothing.
    explicit ProgressLine(bool enabled) : m_enabled(enabled) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine &) = delete;
    ProgressLine &operator=(const ProgressLine &) = delete;


    bool visible() const { return m_shownWidth > 0; }
    void show(int archivesDone, int archives, qint64 rows);
    // Blanks the line and leaves the cursor at its start; shown again by
    // the next show().
    void clear();

private:
    bool m_enabled;
    int m_shownWidth = 0;
};
