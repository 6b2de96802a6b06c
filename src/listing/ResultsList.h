#pragma once
// The results list's own button: the "Clear List" under the results.

class WindowHost;

class ResultsList {
public:
    explicit ResultsList(WindowHost &host) : m_host(host) {}

    // Form1.PushButton7_Click: every row removed, at once, without a
    // question; the archive list stays as it is.
    void PushButton7_Click();

private:
    WindowHost &m_host;
};
