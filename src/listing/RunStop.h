#pragma once
// The user's request to stop a listing run (Esc, "Stop Listing"). It can
// only arrive while the run lets window messages through; the run looks at
// it before every archive and every file of the walk, and the archive
// object's Cancel handler before every entry of an extraction. One thread.

class RunStop {
public:
    void request() { m_requested = true; }
    void clear() { m_requested = false; }
    bool requested() const { return m_requested; }

private:
    bool m_requested = false;
};
