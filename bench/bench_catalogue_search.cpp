// The search window's answer time per keystroke, over a catalogue an
// earlier run of catalogue_bench.py left (or any other):
//
//   bench_catalogue_search [--each] CATALOGUE [TEXT...]
//
// Each TEXT is typed into "Find in All Listings..." one key at a time,
// offscreen; every keystroke is timed from the key to the rows shown. Prints
// per TEXT the rows of its last keystroke and the median, least and most
// milliseconds per keystroke, then the same over every keystroke of every
// TEXT (--each: every keystroke too), and the processor time of every
// keystroke. Run it with QT_QPA_PLATFORM=offscreen on a quiet machine.

#include "CatalogueSearch.h"
#include "FindAllWindow.h"
#include "UiServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {
// The processor time this thread used, in milliseconds: on a busy machine
// the wall time also counts the other programs' turns.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Spread {
    double median = 0, least = 0, most = 0;
};

Spread spreadOf(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    Spread s;
    if (ms.empty())
        return s;
    s.median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    s.least = ms.front();
    s.most = ms.back();
    return s;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_catalogue_search CATALOGUE [TEXT...]\n");
        return 2;
    }
    const bool verbose = args.first() == QLatin1String("--each");
    if (verbose)
        args.removeFirst();
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_catalogue_search [--each] CATALOGUE [TEXT...]\n");
        return 2;
    }
    const QString catalogue = args.takeFirst();
    if (args.isEmpty())
        args = QStringList{"budget_0042_0", "folder07/scan", "*.csv", "zzz-none", "?eadme_0099_09999.pdf",
                           "report", "year2005/folder15"};

    FindAllWindow window(nullptr, [catalogue] { return catalogue; }, [](const QStringList &) {});
    window.show();
    std::vector<double> all, allCpu;
    for (const QString &text : args) {
        window.field()->clear();
        QCoreApplication::processEvents();
        std::vector<double> ms, cpu;
        for (const QChar ch : text) {
            QElapsedTimer t;
            t.start();
            const double cpuStart = cpuMs();
            QTest::keyClicks(window.field(), QString(ch));
            QCoreApplication::processEvents();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
            cpu.push_back(cpuMs() - cpuStart);
            if (verbose)
                std::printf("  %-26s %7.1f ms  %s\n", qPrintable(window.field()->text()), ms.back(),
                            qPrintable(window.rows()->status()));
        }
        all.insert(all.end(), ms.begin(), ms.end());
        allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
        const Spread s = spreadOf(ms);
        std::printf("%-26s %6d rows  median %7.1f ms  min %7.1f  max %7.1f  (%zu keys)  %s\n",
                    qPrintable(QLatin1Char('\'') + text + QLatin1Char('\'')), window.rows()->rowCount(),
                    s.median, s.least, s.most, ms.size(), qPrintable(window.rows()->status()));
    }
    const Spread s = spreadOf(all);
    std::printf("every keystroke              median %7.1f ms  min %7.1f  max %7.1f  (%zu keys)\n", s.median,
                s.least, s.most, all.size());
    const Spread c = spreadOf(allCpu);
    std::printf("  processor time             median %7.1f ms  min %7.1f  max %7.1f\n", c.median, c.least, c.most);
    return 0;
}
