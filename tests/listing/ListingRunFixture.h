/*
 * Records what a listing run hands its host and builds a fresh run for each test on tmpfs.
 * TestHost keeps every call in public lists, and its optional hooks let a test act in the middle
 * of a run, when a row, a found file or a progress step arrives. setUp points TEMP at a private
 * folder before building the archive object and the run; tearDown deletes them and puts TEMP back,
 * so the two calls must be paired around each test.
 */
#pragma once
// What the listing-run tests share: a host that records what the run
// hands it, and a fixture with a private TEMP, a zip folder, the scripted
// UI seam and a real archive object.

#include "FakeUi.h"
#include "ListingRun.h"
#include "ResultsUnzipEvents.h"
#include "ZipBuilder.h"
#include "cUnzip.h"

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

class TestHost : public ListingHost {
public:
    QStringList archives;
    QStringList rows;
    QList<int> pointers;
    QList<int> progress;
    int clears = 0;
    QStringList waits;
    std::function<void()> onProgress;
    std::function<void(const QString &)> onRow;
    std::function<void(const FoundFile &)> onFound;

    int archiveCount() override { return int(archives.size()); }
    QString archiveAt(int index) override { return archives.at(index); }
    void clearResults() override
    {
        ++clears;
        rows.clear();
    }
    void appendResult(const QString &row) override
    {
        rows << row;
        if (onRow)
            onRow(row);
    }
    // The hook sees the file before its row is recorded; the row then goes the way of any other
    // result, onRow included.
    void appendFound(const FoundFile &file) override
    {
        if (onFound)
            onFound(file);
        appendResult(file.row);
    }
    void setPointer(int state) override { pointers << state; }
    void setProgress(int value) override
    {
        progress << value;
        if (onProgress)
            onProgress();
    }
    QWidget *dialogParent() override { return nullptr; }
    void waitingForScratchFolder(const QString &path) override { waits << path; }
};

inline bool lexists(const QString &path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0;
}

inline QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

inline bool chattr(const QString &flag, const QString &path)
{
    QProcess p;
    p.start("chattr", {flag, path});
    // True only when chattr ran, exited normally and returned 0.
    return p.waitForFinished() && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Host and Events: what records the run's calls and what answers the
// archive object's events (both made afresh for every test).
template <class Host = TestHost, class Events = ResultsUnzipEvents>
struct ListingRunFixture {
    void setUp()
    {
        m_oldTemp = qgetenv("TEMP");
        m_temp = new QTemporaryDir("/dev/shm/qf-run-XXXXXX");
        m_zips = new QTemporaryDir("/dev/shm/qf-zips-XXXXXX");
        qputenv("TEMP", m_temp->path().toLocal8Bit());
        m_ui = new FakeUi;
        // Assigning a fresh Events drops whatever a previous test left in it; the archive object
        // is then pointed at this member, which lives as long as the fixture.
        m_events = Events();
        m_unzip = new cUnzip;
        m_unzip->setEvents(&m_events);
        m_host = new Host;
        m_run = new ListingRun(*m_host, *m_unzip);
    }

    void tearDown()
    {
        // The run goes first because it was built on the host and the archive object.
        delete m_run;
        delete m_host;
        delete m_unzip;
        delete m_ui;
        delete m_zips;
        delete m_temp;
        qputenv("TEMP", m_oldTemp);
    }

    QString makeZip(const QString &name, const QVector<BuiltEntry> &entries)
    {
        const QString path = m_zips->filePath(name);
        if (!writeZip(path, entries))
            qFatal("could not write %s", qPrintable(path));
        return path;
    }

    QTemporaryDir *m_temp = nullptr;
    QTemporaryDir *m_zips = nullptr;
    QByteArray m_oldTemp;
    FakeUi *m_ui = nullptr;
    Events m_events;
    cUnzip *m_unzip = nullptr;
    Host *m_host = nullptr;
    ListingRun *m_run = nullptr;
};
