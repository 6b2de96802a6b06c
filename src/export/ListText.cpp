/*
 * Builds the clipboard and file text forms in two passes. rowWidths measures every column over all
 * rows, and over the headers for the file form, and counts the ticked rows to size the reserve.
 * appendTickedRows then writes the ticked rows padded to those widths. ModelSource reads a model
 * through a QPointer and re-checks bounds on every access, because the step callback may change or
 * delete the model in between. RowsSource presents a string list as one column with every row
 * ticked. Cells are escaped before they are measured and before they are written.
 */
#include "ListText.h"

#include <functional>

#include "ErrorReport.h"

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>

namespace {

// Widths were 16-bit counts; a longer cell is refused rather than wrapped.
constexpr int kMaxWidth = 32767;

// Widths only grow; a cell longer than 32767 characters, such as one of 40,000, throws "Overflow".
void raiseWidth(int &width, qsizetype length)
{
    if (length > width) {
        if (length > kMaxWidth)
            throw RuntimeError(QStringLiteral("Overflow"));
        width = int(length);
    }
}

// A cell, then the spaces up to the column's width, then TAB. A cell that
// grew past the width while the text was built gets no spaces.
void appendCell(QString &text, const QString &cell, int width)
{
    text += cell;
    // Pads with spaces; a cell longer than its width gets no padding.
    if (width > cell.size())
        text.resize(text.size() + (width - cell.size()), QLatin1Char(' '));
    text += QLatin1Char('\t');
}

void callStep(const StepCallback &step)
{
    if (step)
        step();
}

QList<int> rowWidths(const ListSource &list, bool withHeaders, qsizetype *tickedRows,
                     const StepCallback &step)
{
    // The column count is read once; the row count is re-read per column, since the step may
    // change the list.
    const int columns = list.columnCount();
    QList<int> widths(columns, 0);
    for (int c = 0; c < columns; ++c) {
        if (withHeaders)
            raiseWidth(widths[c], withControlsEscaped(list.headerText(c)).size());
        const int rows = list.rowCount();
        for (int r = 0; r < rows; ++r) {
            raiseWidth(widths[c], withControlsEscaped(list.cellText(r, c)).size());
            callStep(step);
        }
    }
    // Only a size hint for the text: read once, whatever happens later.
    *tickedRows = 0;
    const int rows = list.rowCount();
    for (int r = 0; r < rows; ++r) {
        if (list.isTicked(r))
            ++*tickedRows;
    }
    return widths;
}

void reserveFor(QString &text, const QList<int> &widths, qsizetype lines)
{
    // Two characters for CR LF, plus each column's width and one TAB. Widths {5, 3} give 2 + 6 + 4
    // = 12 per line, so 10 ticked lines reserve 120.
    qsizetype lineLength = 2;
    for (int w : widths)
        lineLength += w + 1;
    text.reserve(text.size() + lineLength * lines);
}

class ModelSource : public ListSource {
public:
    explicit ModelSource(const QAbstractItemModel &model) : m_model(&model) {}

    int columnCount() const override { return model().columnCount(); }
    int rowCount() const override { return model().rowCount(); }

    QString headerText(int column) const override
    {
        const QAbstractItemModel &m = model();
        // Checked against the current count, since the list may have shrunk since the widths were
        // measured.
        if (column >= m.columnCount())
            throw RuntimeError(QStringLiteral("Column %1 is no longer in the list").arg(column + 1));
        return m.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }

    QString cellText(int row, int column) const override
    {
        return model().data(indexOf(row, column), Qt::DisplayRole).toString();
    }

    bool isTicked(int row) const override
    {
        // Only a valid check state equal to Qt::Checked counts; PartiallyChecked and a missing
        // state count as unticked.
        if (model().columnCount() == 0)
            return false;  // no column, no check box
        const QVariant state = model().data(indexOf(row, 0), Qt::CheckStateRole);
        return state.isValid() && state.toInt() == Qt::Checked;
    }

private:
    const QAbstractItemModel &model() const
    {
        // The list can go away while pending events are processed.
        if (!m_model)
            throw RuntimeError(QStringLiteral("The list no longer exists"));
        return *m_model;
    }

    // Row and column are checked against the current counts on every call; messages give 1-based
    // numbers (row + 1).
    QModelIndex indexOf(int row, int column) const
    {
        const QAbstractItemModel &m = model();
        if (row >= m.rowCount())
            throw RuntimeError(QStringLiteral("Row %1 is no longer in the list").arg(row + 1));
        if (column >= m.columnCount())
            throw RuntimeError(QStringLiteral("Column %1 is no longer in the list").arg(column + 1));
        const QModelIndex index = m.index(row, column);
        if (!index.isValid())
            throw RuntimeError(QStringLiteral("Row %1 is no longer in the list").arg(row + 1));
        return index;
    }

    QPointer<const QAbstractItemModel> m_model;
};

class RowsSource : public ListSource {
public:
    RowsSource(const QStringList &rows, const QString &header) : m_rows(rows), m_header(header) {}
    int columnCount() const override { return 1; }
    int rowCount() const override { return int(m_rows.size()); }
    QString headerText(int) const override { return m_header; }
    QString cellText(int row, int) const override { return m_rows.at(row); }
    bool isTicked(int) const override { return true; }

private:
    // References, so a RowsSource must not outlive the list and header; fileFormText(rows, header)
    // uses it only as a temporary inside one call.
    const QStringList &m_rows;
    const QString &m_header;
};

} // namespace

namespace {
// Appends every ticked row, each line closed by `endLine`.
void appendTickedRows(QString &text, const ListSource &list, const QList<int> &widths,
                      const StepCallback &step, const std::function<void(QString &)> &endLine)
{
    // The column count comes from the measured widths, so a column added later is not written, and
    // a column removed later throws in indexOf.
    const int columns = int(widths.size());
    const int rows = list.rowCount();
    for (int r = 0; r < rows; ++r) {
        // The step runs for unticked rows too, keeping the window responsive over long unticked
        // stretches.
        callStep(step);
        if (!list.isTicked(r))
            continue;
        for (int c = 0; c < columns; ++c) {
            appendCell(text, withControlsEscaped(list.cellText(r, c)), widths[c]);
            callStep(step);
        }
        endLine(text);
    }
}
} // namespace

QString clipboardFormText(const ListSource &list, const StepCallback &step)
{
    qsizetype ticked = 0;
    const QList<int> widths = rowWidths(list, false, &ticked, step);
    // With no columns, no TAB was written, so there is nothing to chop.
    const bool hasCells = !widths.isEmpty();

    QString text;
    reserveFor(text, widths, ticked);
    appendTickedRows(text, list, widths, step, [hasCells](QString &t) {
        // Drop the line's last TAB, then the spaces before it (spaces only,
        // so they may reach into the last cell's own text).
        if (!t.isEmpty() && hasCells)
            t.chop(1);
        qsizetype end = t.size();
        // Width {5} and cell "ab" give "ab   \t", then "ab   ", then "ab" followed by CR LF.
        while (end > 0 && t.at(end - 1) == QLatin1Char(' '))
            --end;
        t.truncate(end);
        t += QLatin1String("\r\n");
    });
    return text;
}

QString fileFormText(const ListSource &list, const StepCallback &step)
{
    qsizetype ticked = 0;
    const QList<int> widths = rowWidths(list, true, &ticked, step);

    QString text;
    // One more line for the headers.
    reserveFor(text, widths, ticked + 1);
    for (int c = 0; c < int(widths.size()); ++c) {
        appendCell(text, withControlsEscaped(list.headerText(c)), widths[c]);
        callStep(step);
    }
    text += QLatin1String("\r\n");
    appendTickedRows(text, list, widths, step,
                     [](QString &t) { t += QLatin1String("\r\n"); });
    return text;
}

QString clipboardFormText(const QAbstractItemModel &model, const StepCallback &step)
{
    return clipboardFormText(ModelSource(model), step);
}

QString fileFormText(const QAbstractItemModel &model, const StepCallback &step)
{
    return fileFormText(ModelSource(model), step);
}

QString fileFormText(const QStringList &rows, const QString &header)
{
    return fileFormText(RowsSource(rows, header));
}

QString controlCharacterEscape(QChar c)
{
    // Width 2, base 16, zero fill: 0x0A gives "\x0a" and 0x7F gives "\x7f".
    return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
}

QString withControlsEscaped(const QString &text)
{
    // Most cells hold none: one pass over the code units, no copy.
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *p = begin;
    while (p != end && !isControlCharacter(*p))
        ++p;
    if (p == end)
        return text;
    // The clean prefix is copied whole; the reserve is only headroom, and further escapes just
    // grow the string.
    QString out = text.left(p - begin);
    out.reserve(text.size() + 8);
    for (; p != end; ++p) {
        const QChar c = *p;
        if (isControlCharacter(c))
            out += controlCharacterEscape(c);
        else
            out += c;
    }
    return out;
}
