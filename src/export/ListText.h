#pragma once
// The two text forms of a list's ticked rows: every cell padded with spaces
// to its column's width and followed by a TAB, lines ending in CR LF.
//
// Clipboard form: widths from all rows (ticked or not), no header line, and
// each line loses its last TAB and the spaces before it.
// File form: widths from the headers and all rows, a header line, and every
// line kept whole.
//
// In both, a control character in a cell (a line feed or CR inside an entry
// name, a TAB, a terminal escape) is written as \xNN and counts as those
// four characters, so no cell can end its line early or pass for a row of
// another archive. quillfern-list writes its rows the same way.

#include <QString>
#include <QStringList>
#include <functional>

class QAbstractItemModel;

// What the text forms read from a list. Implementations throw RuntimeError
// when asked for a row or column that is no longer there.
class ListSource {
public:
    virtual ~ListSource() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual QString headerText(int column) const = 0;
    virtual QString cellText(int row, int column) const = 0;
    virtual bool isTicked(int row) const = 0;
};

// Called at every step of the loops so the window can stay responsive; it
// may change the list meanwhile. An empty function does nothing.
using StepCallback = std::function<void()>;

QString clipboardFormText(const ListSource &list, const StepCallback &step = {});
QString fileFormText(const ListSource &list, const StepCallback &step = {});

// A QAbstractItemModel read as a list: horizontal header DisplayRole for the
// headers, DisplayRole for cells, ticked = CheckStateRole of column 0 is
// Qt::Checked. Only top-level rows count.
QString clipboardFormText(const QAbstractItemModel &model, const StepCallback &step = {});
QString fileFormText(const QAbstractItemModel &model, const StepCallback &step = {});

// One column of plain rows under one header, every row ticked.
QString fileFormText(const QStringList &rows, const QString &header);

// Below U+0020, and U+007F.
inline bool isControlCharacter(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}
// "\x0a" for a line feed: two lower-case hex digits.
QString controlCharacterEscape(QChar c);
// `text` with every control character as its escape; the very same string
// (no copy) when it has none.
QString withControlsEscaped(const QString &text);
