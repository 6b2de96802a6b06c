#pragma once
// The command line of quillfern-list: what it asks for, its usage line and
// its help.

#include <QByteArray>
#include <QString>
#include <QStringList>

// How the rows reach standard output (and --save's file).
enum class RowFormat {
    Text,   // one row per line, control characters as \xNN
    Tsv,    // archive, path, size, modified; tab-separated, escaped
    Csv,    // the same columns, quoted where needed, CR LF line ends
    Jsonl,  // one JSON object per line
    Nul,    // the rows as they are, each ended by a NUL byte
};

// --nested without a depth.
constexpr int kDefaultNestedDepth = 3;
constexpr int kMaxNestedDepth = 8;

struct CliOptions {
    QStringList extensions;  // empty: every file of a folder
    QString saveFile;        // empty: no file
    RowFormat format = RowFormat::Text;
    bool quiet = false;      // no line for an incomplete archive, no progress
    QString namesEncoding;   // names without the UTF-8 flag: "" or "auto" finds out
    QString catalogue;       // --catalogue: record into (and reuse from) this file
    bool recheck = false;    // list unchanged archives again all the same
    int nested = 0;          // --nested: levels of archives within archives listed (0: none)
    QString find;            // --find: search the catalogue instead of listing
    bool findGiven = false;
    bool help = false;
    QStringList paths;
};

// Reads the arguments after the program name. Returns false on a usage
// error; `problem` then says what was wrong when the plain usage line would
// not tell (an unknown format, an empty extension in a list), else stays
// empty.
bool parseCliOptions(const QStringList &args, CliOptions &options, QString &problem);

// The line printed on a usage error (and at the top of --help).
extern const char kCliUsage[];
// What --help prints after the usage line, followed by cliFormatsHelp().
extern const char kCliHelp[];
// The formats read and their extensions (from the table the window's add
// dialog uses).
QByteArray cliFormatsHelp();
