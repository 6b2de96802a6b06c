// Lists archives through the real main window, for the benchmark: builds
// Form1, fills the archive list, clicks "Start Listing Contents" and waits
// for the "Done." box, answering every box at once.
//
//   bench_window [--rows FILE] PATH...
//
// A PATH that is a folder contributes its .zip files (sorted), like the
// benchmark's other tools. Prints "rows=<n> boxes=<n> listing_seconds=<s>"
// on stdout; with --rows the result rows are written to FILE, one a line.
// Run it with QT_QPA_PLATFORM=offscreen and TEMP pointing at tmpfs.

#include "Form1.h"
#include "ResultsModel.h"
#include "UiServices.h"
#include "WindowHelpers.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <cstdio>

namespace {

// Answers every box with OK at once and remembers what was said.
class InstantUi : public UiServices {
public:
    QStringList boxes;

    int messageBox(QWidget *, const QString &text, int, const QString &) override
    {
        boxes << text;
        return MsgAnswer::Ok;
    }
    QString inputBox(QWidget *, const QString &, const QString &, const QString &) override
    {
        return QString();
    }
    QStringList openFileNames(QWidget *, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &) override { return {}; }
    QString pickFolder(QWidget *, const QString &) override { return {}; }
    void setClipboardText(const QString &text) override { m_clip = text; }
    QString clipboardText() override { return m_clip; }
    bool openUrl(const QUrl &) override { return true; }
    qint64 monotonicMs() override { return m_clock.isValid() ? m_clock.elapsed() : (m_clock.start(), 0); }
    double secondsSinceMidnight() override { return 43200.0; }
    // 0.5 draws 51, never the home page's number.
    double seededRandom(quint32) override { return 0.5; }

private:
    QString m_clip;
    QElapsedTimer m_clock;
};

QStringList expandPaths(const QStringList &args)
{
    QStringList out;
    for (const QString &arg : args) {
        const QFileInfo info(arg);
        if (info.isDir()) {
            const QDir dir(info.absoluteFilePath());
            const QStringList names = dir.entryList({QStringLiteral("*.zip")}, QDir::Files, QDir::Name);
            for (const QString &name : names)
                out << dir.absoluteFilePath(name);
        } else {
            out << info.absoluteFilePath();
        }
    }
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    // Settings go to a throw-away folder, with the splash switched off so
    // start-up does not wait four seconds.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // So does the catalogue the window records into.
    qputenv("XDG_DATA_HOME", config.path().toUtf8());

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vantorel"));
    QApplication::setApplicationName(QStringLiteral("Quillfern"));
    initStartupResources();
    QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern"))
        .setValue(QStringLiteral("ShowAgain"), QStringLiteral("1"));

    QString rowsFile;
    QStringList paths;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows") && i + 1 < args.size())
            rowsFile = args[++i];
        else
            paths << args[i];
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "usage: bench_window [--rows FILE] PATH...\n");
        return 2;
    }

    InstantUi instant;
    setUi(&instant);

    Form1 form;
    form.Form_Load();
    form.show();
    for (const QString &path : expandPaths(paths))
        form.archives()->appendRow(path);

    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(form.PushButton2, Qt::LeftButton);
    const double seconds = timer.nsecsElapsed() / 1e9;

    QAbstractItemModel *results = form.results();
    const int rows = results->rowCount();
    if (!rowsFile.isEmpty()) {
        QFile file(rowsFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "bench_window: cannot write %s\n", qPrintable(rowsFile));
            return 2;
        }
        QTextStream out(&file);
        for (int r = 0; r < rows; ++r)
            out << results->index(r, 0).data(Qt::DisplayRole).toString() << '\n';
    }

    const bool done = !instant.boxes.isEmpty() && instant.boxes.last() == QLatin1String("Done.");
    for (const QString &box : instant.boxes)
        if (box != QLatin1String("Done."))
            std::fprintf(stderr, "bench_window: box: %s\n", qPrintable(box));
    std::printf("rows=%d boxes=%d listing_seconds=%.6f\n", rows, int(instant.boxes.size()), seconds);
    setUi(nullptr);
    return done ? 0 : 1;
}
