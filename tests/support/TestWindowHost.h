#pragma once
// A window for the button handlers, made of what a test watches: the rows
// they append to the archive list and the pointer states they set go to
// the test's callbacks; the box owner and the results list are the test's.

#include "WindowHost.h"

#include <functional>
#include <utility>

class TestWindowHost : public WindowHost {
public:
    explicit TestWindowHost(QWidget *parent, std::function<void(const QString &)> onArchive = {},
                            std::function<void(int)> onPointer = {},
                            const QAbstractItemModel *results = nullptr)
        : m_parent(parent), m_onArchive(std::move(onArchive)), m_onPointer(std::move(onPointer)),
          m_results(results)
    {
    }

    QWidget *dialogParent() override { return m_parent; }
    void setPointer(int state) override
    {
        if (m_onPointer)
            m_onPointer(state);
    }
    void setProgress(int) override {}
    void clearResults() override {}
    // Without a callback there is no archive list, as the base has it.
    void appendArchive(const QString &path) override
    {
        if (!m_onArchive)
            WindowHost::appendArchive(path);
        m_onArchive(path);
    }
    const QAbstractItemModel *resultsForExport() override { return m_results; }

private:
    QWidget *m_parent;
    std::function<void(const QString &)> m_onArchive;
    std::function<void(int)> m_onPointer;
    const QAbstractItemModel *m_results;
};
