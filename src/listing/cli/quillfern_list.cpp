// quillfern-list: the listing run of the window for scripts and machines
// without a display. Same archive list rules, scratch folder, extraction,
// walk and removal; the rows go to standard output, one per line, or in
// one of the formats made for other programs to read.

#include "ArchiveList.h"
#include "Catalogue.h"
#include "CliOptions.h"
#include "ErrorReport.h"
#include "FindText.h"
#include "FoundRows.h"
#include "FileNameBytes.h"
#include "ListExport.h"
#include "ListerHost.h"
#include "ListingRun.h"
#include "ProcessSetup.h"
#include "ResultsUnzipEvents.h"
#include "RowFormat.h"
#include "cUnzip.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// When several apply, the highest is the process's status.
constexpr int kExitOk = 0;          // every archive listed completely
constexpr int kExitIncomplete = 1;  // some archive incomplete or unreadable
constexpr int kExitUsage = 2;
constexpr int kExitScratch = 3;     // scratch folder unusable, --save failed, --find unanswered

// The file --save asked for: the window's text-file form of the text rows,
// else the very bytes standard output got.
void saveOutput(const CliOptions &options, const ListerHost &host)
{
    if (options.format == RowFormat::Text)
        saveRowsAsTextFile(host.rows(), QStringLiteral("File(s)"), options.saveFile);
    else
        writeFileReplacing(options.saveFile, host.kept());
}

void sayOnStderr(const QString &text)
{
    const QByteArray line = textLine(QStringLiteral("quillfern-list: ") + text);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// --find: the recorded rows the pattern finds, in the chosen format.
int findInCatalogue(const CliOptions &options)
{
    Catalogue catalogue;
    QString problem;
    if (!catalogue.open(options.catalogue, Catalogue::Mode::Search, problem)) {
        sayOnStderr(problem);
        return kExitScratch;
    }
    // Columns for the inner archives when any listing went through them,
    // as a nested run of the lister has.
    FoundRowWriter writer(options.format, catalogue.holdsNestedListings());
    QByteArray out = writer.header();
    out.reserve(1 << 17);
    Catalogue::Limits every;
    const bool found = catalogue.findRows(
        FindText(options.find),
        [&](const Catalogue::FoundRow &row) {
            writer.append(out, row);
            if (out.size() >= 1 << 16) {
                std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
                out.resize(0);  // keeps its room
            }
        },
        problem, every);
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
    if (!found) {
        sayOnStderr(problem);
        return kExitScratch;
    }
    return kExitOk;
}

int listArchives(const CliOptions &options, ListerConsole &console)
{
    int status = kExitOk;
    ListerHost host(archiveList(options.paths, options.extensions), options.format,
                    !options.saveFile.isEmpty(), options.quiet, options.nested);
    console.setProgress(&host.progress());
    host.setNamesEncoding(options.namesEncoding);
    ResultsUnzipEvents events;
    cUnzip unzip;
    unzip.setEvents(&events);
    ListingRun run(host, unzip);
    // A catalogue that cannot be used is said once; the run lists anyway.
    Catalogue catalogue;
    if (!options.catalogue.isEmpty()) {
        QString problem;
        if (catalogue.open(options.catalogue, Catalogue::Mode::Record, problem)) {
            catalogue.setReuse(!options.recheck);
            run.setMemory(&catalogue);
        } else {
            sayOnStderr(problem + QStringLiteral("; listing without recording"));
        }
    }
    run.PushButton2_Click();
    if (!catalogue.problem().isEmpty())
        sayOnStderr(catalogue.problem()
                    + (catalogue.unusable() ? QStringLiteral("; listing without recording") : QString()));
    host.flush();
    host.progress().clear();
    if (host.incompleteArchives() > 0)
        status = kExitIncomplete;
    if (run.skippedArchives() > 0)
        status = kExitScratch;

    if (!options.saveFile.isEmpty()) {
        try {
            saveOutput(options, host);
        } catch (const RuntimeError &e) {
            std::fprintf(stderr, "%s\n", e.description().toLocal8Bit().constData());
            status = kExitScratch;
        }
    }
    console.setProgress(nullptr);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    prepareProcess();
    QCoreApplication app(argc, argv);
    ListerConsole console;
    setUi(&console);

    CliOptions options;
    QString problem;
    // The arguments as bytes: a path need not be valid UTF-8.
    if (!parseCliOptions(fileNameArguments(argc, argv), options, problem)) {
        if (!problem.isEmpty()) {
            const QByteArray line = textLine(QStringLiteral("quillfern-list: ") + problem);
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        }
        std::fputs(kCliUsage, stderr);
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(kCliUsage, stdout);
        std::fputs(kCliHelp, stdout);
        std::fputs(cliFormatsHelp().constData(), stdout);
        return kExitOk;
    }

    const int status = options.findGiven ? findInCatalogue(options) : listArchives(options, console);
    setUi(nullptr);
    return status;
}
