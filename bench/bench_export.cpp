// Times both text forms and the tick actions over 100,000 ticked rows of
// about 80 characters. Run by hand: bench_export [rows]

#include "MessagePump.h"
#include "ListText.h"
#include "TickActions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTreeView>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // With an argument, its number sets the row count; without one, 100,000 rows are built.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTextStream out(stdout);

    QStandardItemModel model(0, 1);
    model.setHorizontalHeaderLabels({QStringLiteral("File(s)")});
    for (int i = 0; i < rows; ++i) {
        // %1 cycles through 97 archive numbers padded to three digits, %2 through 13 chapters, and
        // %3 is the row number padded to six digits; row 1234 gives
        // archive-070.zip/docs/chapter-12/section/file-001234.txt.
        auto *item = new QStandardItem(
            QStringLiteral("/home/ann/zips/collected/archive-%1.zip/docs/chapter-%2/section/file-%3.txt")
                .arg(i % 97, 3, 10, QLatin1Char('0'))
                .arg(i % 13)
                .arg(i, 6, 10, QLatin1Char('0')));
        item->setCheckable(true);
        // Every row starts ticked, so the later untick step has a change to make on each row.
        item->setCheckState(Qt::Checked);
        model.appendRow(item);
    }
    out << "rows: " << rows << ", row length: " << model.item(0)->text().size() << Qt::endl;

    QElapsedTimer timer;
    // Runs the work once, then prints its elapsed milliseconds and the character count the work
    // returns; the tick steps return 0 because they build no text.
    auto time = [&](const char *what, auto &&work) {
        timer.start();
        const qsizetype size = work();
        out << what << ": " << timer.elapsed() << " ms (" << size << " characters)" << Qt::endl;
    };
    time("clipboard form, no event processing", [&] { return clipboardFormText(model).size(); });
    time("file form, no event processing", [&] { return fileFormText(model).size(); });
    // The two forms are timed again with pumpEvents as the step callback, then with a callback
    // that processes events on every call and counts the calls, to show what event processing
    // adds.
    const StepCallback step = pumpEvents;
    time("clipboard form, throttled events", [&] { return clipboardFormText(model, step).size(); });
    time("file form, throttled events", [&] { return fileFormText(model, step).size(); });
    qsizetype calls = 0;
    const StepCallback everyStep = [&calls] {
        ++calls;
        QCoreApplication::processEvents();
    };
    time("file form, events at every step", [&] { return fileFormText(model, everyStep).size(); });
    out << "  (" << calls << " steps)" << Qt::endl;

    QTreeView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(536, 200);
    // The view is shown and its pending events processed before any tick step is timed, so showing
    // it is not counted in the first tick timing.
    view.show();
    QCoreApplication::processEvents();
    TickActions ticks(&view);
    time("untick all (setData per row)", [&] {
        ticks.untickAll();
        QCoreApplication::processEvents();
        return qsizetype(0);
    });
    time("Ctrl+A (select all)", [&] {
        // Ctrl+A goes straight to the view; ExtendedSelection lets it select every row, and the
        // value returned is the number of selection ranges, not rows.
        QKeyEvent ctrlA(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QCoreApplication::sendEvent(&view, &ctrlA);
        QCoreApplication::processEvents();
        return qsizetype(view.selectionModel()->selection().size());
    });
    time("tick selected", [&] {
        // This comes after the untick and select-all steps, so it ticks again the rows that were
        // unticked above.
        ticks.tickSelected();
        QCoreApplication::processEvents();
        return qsizetype(0);
    });
    return 0;
}
