// quillfern-list: the listing run of the window for scripts and machines
// without a display. Same archive list rules, scratch folder, extraction,
// walk and removal; the rows go to standard output, one per line.

#include "AddFolder.h"
#include "ConsoleUi.h"
#include "ProcessSetup.h"
#include "ErrorReport.h"
#include "ListExport.h"
#include "ListingRun.h"
#include "ResultsUnzipEvents.h"
#include "cUnzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// When several apply, the highest is the process's status.
constexpr int kExitOk = 0;          // every archive listed completely
constexpr int kExitIncomplete = 1;  // some archive incomplete or unreadable
constexpr int kExitUsage = 2;
constexpr int kExitScratch = 3;     // scratch folder unusable, or --save failed

const char kUsage[] = "usage: quillfern-list [--ext EXT] [--save FILE] [--quiet] PATH...\n";

const char kHelp[] =
    "\n"
    "Lists the files inside zip archives the way the Quillfern window does:\n"
    "each archive is extracted into the scratch folder ($TEMP/tempUnzip, or\n"
    "~/.cache/quillfern/tempUnzip when TEMP is unset), its files become rows\n"
    "(ARCHIVE/FOLDER/NAME), one per line on standard output, and the folder is\n"
    "removed again; a listing already using that folder is waited for. A PATH\n"
    "that is a file is one archive; a folder gives its files and those of all\n"
    "its subfolders.\n"
    "\n"
    "  --ext EXT    take only the files of a folder whose names end in .EXT\n"
    "               (also --ext=EXT)\n"
    "  --save FILE  also write the rows to FILE in the window's text-file form\n"
    "               (also --save=FILE)\n"
    "  --quiet      do not say which archives were not listed completely\n"
    "  -h, --help   show this help and exit\n"
    "  --           every argument after it is a PATH\n"
    "\n"
    "Each archive that was not listed completely gets one line on standard\n"
    "error saying what was left out and why:\n"
    "  quillfern-list: PATH: 2 encrypted entries skipped (no password is asked)\n"
    "\n"
    "Exit status (when several apply, the highest):\n"
    "  0  every archive was listed completely\n"
    "  1  some archive was not listed completely or could not be read\n"
    "  2  usage error\n"
    "  3  the scratch folder could not be used, or --save failed\n";

struct Options {
    QString ext;        // empty: every file of a folder
    QString saveFile;   // empty: no file
    bool quiet = false; // no line for an incomplete archive
    QStringList paths;
};

// Returns false on a usage error.
bool parseOptions(const QStringList &args, Options &options, bool &help)
{
    help = false;
    bool optionsEnded = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            options.paths << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            help = true;
        } else if (arg == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (arg == QLatin1String("--ext") || arg == QLatin1String("--save")) {
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                return false;
            (arg == QLatin1String("--ext") ? options.ext : options.saveFile) = args.at(++i);
        } else if (arg.startsWith(QLatin1String("--ext="))) {
            options.ext = arg.mid(6);
            if (options.ext.isEmpty())
                return false;
        } else if (arg.startsWith(QLatin1String("--save="))) {
            options.saveFile = arg.mid(7);
            if (options.saveFile.isEmpty())
                return false;
        } else {
            return false;
        }
    }
    return help || !options.paths.isEmpty();
}

// One row per line: control characters (a newline inside an entry name,
// terminal escape sequences) are written as \xNN. Archive paths on standard
// error are written the same way.
QByteArray outputLine(const QString &row)
{
    QString line;
    line.reserve(row.size() + 1);
    for (QChar c : row) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    line += QLatin1Char('\n');
    return line.toUtf8();
}

class ConsoleHost : public ListingHost {
public:
    ConsoleHost(const QStringList &archives, bool keepRows, bool quiet)
        : m_archives(archives), m_keepRows(keepRows), m_quiet(quiet)
    {
    }
    ~ConsoleHost() override { flush(); }

    int archiveCount() override { return int(m_archives.size()); }
    QString archiveAt(int index) override
    {
        if (index < 0 || index >= m_archives.size())
            throw RuntimeError(QStringLiteral("Index out of bounds"));
        return m_archives.at(index);
    }
    void clearResults() override { m_rows.clear(); }
    void appendResult(const QString &row) override
    {
        if (m_keepRows)
            m_rows << row;
        m_out += outputLine(row);
        if (m_out.size() >= (1 << 16))
            flush();
    }
    void setPointer(int) override {}
    void setProgress(int) override {}
    QWidget *dialogParent() override { return nullptr; }
    void waitingForScratchFolder(const QString &path) override
    {
        flush();
        std::fprintf(stderr, "quillfern-list: waiting for another listing to finish with %s\n",
                     QFile::encodeName(path).constData());
        std::fflush(stderr);
    }
    void archiveAccounted(int, const ArchiveAccount &account) override
    {
        if (account.complete())
            return;
        ++m_incomplete;
        if (m_quiet)
            return;
        const QByteArray line = outputLine(QStringLiteral("quillfern-list: ") + account.archive()
                                           + QStringLiteral(": ") + account.summary());
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }

    void flush()
    {
        if (!m_out.isEmpty())
            std::fwrite(m_out.constData(), 1, size_t(m_out.size()), stdout);
        m_out.clear();
        std::fflush(stdout);
    }
    const QStringList &rows() const { return m_rows; }
    int incompleteArchives() const { return m_incomplete; }

private:
    QStringList m_archives;
    bool m_keepRows;
    bool m_quiet;
    int m_incomplete = 0;
    QStringList m_rows;
    QByteArray m_out;
};

// The archive list: a file is one archive under its absolute path; a folder
// gives its files and those of all its subfolders as the folder scan does.
QStringList archiveList(const Options &options)
{
    const QString pattern = options.ext.isEmpty() ? QStringLiteral("*.*")
                                                  : QStringLiteral("*.") + options.ext;
    QStringList archives;
    for (const QString &path : options.paths) {
        const QFileInfo info(path);
        const QString absolute = QDir::toNativeSeparators(info.absoluteFilePath());
        if (!info.isDir()) {
            archives << absolute;
            continue;
        }
        QStringList folders{absolute + QDir::separator()};
        CollectSubfolders(folders);
        forEachListedFile(folders, pattern, [&](const QString &file) { archives << file; });
    }
    return archives;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareProcess();
    QCoreApplication app(argc, argv);
    ConsoleUi console;
    setUi(&console);

    Options options;
    bool help = false;
    if (!parseOptions(QCoreApplication::arguments(), options, help)) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    if (help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return kExitOk;
    }

    int status = kExitOk;
    {
        ConsoleHost host(archiveList(options), !options.saveFile.isEmpty(), options.quiet);
        ResultsUnzipEvents events;
        cUnzip unzip;
        unzip.setEvents(&events);
        ListingRun run(host, unzip);
        run.PushButton2_Click();
        host.flush();
        if (host.incompleteArchives() > 0)
            status = kExitIncomplete;
        if (run.skippedArchives() > 0)
            status = kExitScratch;

        if (!options.saveFile.isEmpty()) {
            try {
                saveRowsAsTextFile(host.rows(), QStringLiteral("File(s)"), options.saveFile);
            } catch (const RuntimeError &e) {
                std::fprintf(stderr, "%s\n", e.description().toLocal8Bit().constData());
                status = kExitScratch;
            }
        }
    }
    setUi(nullptr);
    return status;
}
