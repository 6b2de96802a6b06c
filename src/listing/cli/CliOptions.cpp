/*
 * Turns the listing tool's arguments into a CliOptions and holds its usage and help texts.
 * parseCliOptions reads the arguments once, left to right. Options that take a value get it
 * through optionValue, and small helpers check that value; they set `problem` only when the bare
 * usage line would not explain the error. Checks that span several options run after the loop, so
 * the order of options does not matter for them. cliFormatsHelp adds the list of formats read,
 * with the extension table wrapped to the help's width.
 */
#include "CliOptions.h"

#include "ArchiveExtensions.h"

#include <iconv.h>

const char kCliUsage[] = "usage: quillfern-list [--ext EXT] [--save FILE] [--quiet] PATH...\n";

// The depth rule given here for --nested (1 to 8, 3 when not given) restates kMaxNestedDepth and
// kDefaultNestedDepth, which parseCliOptions enforces.
const char kCliHelp[] =
    "       quillfern-list [--format FORMAT] [--ext EXT,EXT...] [--save FILE]\n"
    "                      [--names-encoding ENC] [--catalogue FILE [--recheck]]\n"
    "                      [--nested[=DEPTH]] [--quiet] PATH...\n"
    "       quillfern-list --catalogue FILE --find PATTERN [--format FORMAT]\n"
    "\n"
    "Lists the files inside archives (zip, 7z, rar, tar and the others below)\n"
    "the way the Quillfern window does:\n"
    "each archive is extracted into the scratch folder ($TEMP/tempUnzip, or\n"
    "~/.cache/quillfern/tempUnzip when TEMP is unset), its files become rows\n"
    "(ARCHIVE/FOLDER/NAME), one per line on standard output, and the folder is\n"
    "removed again; a listing already using that folder is waited for. A PATH\n"
    "that is a file is one archive; a folder gives its files and those of all\n"
    "its subfolders.\n"
    "\n"
    "  --ext EXT    take only the files of a folder whose names end in .EXT\n"
    "               (also --ext=EXT); several separated by commas: --ext zip,jar\n"
    "               (the extensions of the formats read are listed below; a\n"
    "               file's format is found from its content, not its name)\n"
    "  --format FORMAT\n"
    "               how the rows are written (also --format=FORMAT):\n"
    "    text       one row per line, control characters as \\xNN (the default)\n"
    "    tsv        a header line, then one line per file: archive, path, size\n"
    "               and modified, separated by tabs; inside a field a tab is\n"
    "               written \\t, a newline \\n, a carriage return \\r, a\n"
    "               backslash \\\\ and any other control character \\xNN\n"
    "    csv        the same columns by RFC 4180: a field holding a comma, a\n"
    "               double quote or a control character is put in double\n"
    "               quotes, its double quotes doubled; lines end in CR LF\n"
    "    jsonl      one JSON object per line and file, with the keys \"type\"\n"
    "               (\"file\"), \"archive\", \"path\", \"size\" and \"modified\"\n"
    "    nul        the rows as they are, unescaped, each ended by a NUL byte\n"
    "               (for xargs -0)\n"
    "  --save FILE  also write the rows to FILE (also --save=FILE): in the\n"
    "               window's text-file form with text, else as on standard output\n"
    "  --names-encoding ENC\n"
    "               read entry names written without the UTF-8 flag in ENC, an\n"
    "               iconv encoding name such as CP866, CP932 or CP936, in every\n"
    "               archive (also --names-encoding=ENC); auto, the default,\n"
    "               finds it out per archive from its names, else from the\n"
    "               language of your locale\n"
    "  --catalogue FILE\n"
    "               record each archive's listing in the SQLite file FILE (made\n"
    "               when missing, readable by you alone) as soon as it is done;\n"
    "               an archive whose path, device, inode, size and times and\n"
    "               names encoding are those of its last recording is not\n"
    "               extracted: its rows come from FILE, in the same order, and\n"
    "               its account says \"as listed on DATE (unchanged since)\". A\n"
    "               FILE that is not a catalogue, is damaged or is newer is left\n"
    "               alone: one line on standard error, and the run lists without\n"
    "               recording\n"
    "  --recheck    with --catalogue: list every archive again and record it anew\n"
    "  --find PATTERN\n"
    "               with --catalogue, list nothing: print the recorded rows\n"
    "               PATTERN finds (as the window's find bar: a text held by the\n"
    "               row in any case, or a pattern with * and ? matching the row,\n"
    "               the path inside or the file's name); tsv and csv add the\n"
    "               columns listed (when recorded) and state (unchanged, changed\n"
    "               or gone: the archive now), jsonl the keys \"listed\" and\n"
    "               \"state\"\n"
    "  --nested[=DEPTH]\n"
    "               also list the files inside archives within archives (a jar\n"
    "               in a war, a zip in a tar.gz, a docx), found by their content,\n"
    "               down to DEPTH levels (1 to 8, 3 when not given): such a file\n"
    "               reads ARCHIVE/a.war!/lib/b.jar!/x.class; tsv and csv add the\n"
    "               column inside (the inner archives joined by !/) before path,\n"
    "               which is then the path inside the innermost; jsonl adds\n"
    "               \"inside\", their list, outermost first. With a catalogue,\n"
    "               such a listing is not recorded\n"
    "  --quiet      do not say which archives were not listed completely, and\n"
    "               show no progress line\n"
    "  -h, --help   show this help and exit\n"
    "  --           every argument after it is a PATH\n"
    "\n"
    "In tsv, csv and jsonl, path is the file's path inside the archive, \"/\"\n"
    "between levels; size is in bytes; modified is the file's time in UTC,\n"
    "ISO 8601 (2024-05-01T09:30:00Z); both are empty (null in jsonl) when\n"
    "unknown. An archive not listed completely, or read in spite of damage,\n"
    "gets one more record after its files: in tsv and csv a line starting\n"
    "with #account, then the archive, the number of files listed, and what was\n"
    "left out and why; in jsonl an object with \"type\" \"account\", \"archive\"\n"
    "and \"account\" (\"complete\", \"files\", \"losses\", \"notes\", \"skipped\",\n"
    "\"summary\", \"format\": the archive's format as found from its\n"
    "content, such as zip, 7z, rar5 or tar.gz, \"\" when none was found).\n"
    "\n"
    "Each archive that was not listed completely gets one line on standard\n"
    "error saying what was left out and why:\n"
    "  quillfern-list: PATH: 2 encrypted entries skipped (no password is asked)\n"
    "While standard error is a terminal, a progress line there (archives done\n"
    "of all, rows so far) is rewritten as the run goes and cleared at the end.\n"
    "\n"
    "Exit status (when several apply, the highest):\n"
    "  0  every archive was listed completely\n"
    "  1  some archive was not listed completely or could not be read\n"
    "  2  usage error\n"
    "  3  the scratch folder could not be used, or --save failed, or --find\n"
    "     could not read the catalogue\n";

namespace {

// Lines of at most 76 columns, indented by two, broken after a ", ".
QByteArray wrapped(const QByteArray &text)
{
    // Every line starts with a two-space indent, so a size above 2 means the line already holds a
    // word.
    QByteArray out, line = "  ";
    for (const QByteArray &word : text.split(' ')) {
        // A line breaks only once it holds a word, so a word longer than 74 columns sits alone on
        // an overlong line instead of leaving an empty one. For example, a 70-column line takes a
        // 5-byte word (70+1+5 = 76) but not a 6-byte one. Since the text is cut at spaces and its
        // items are joined by ", ", every break falls after a comma.
        if (line.size() > 2 && line.size() + 1 + word.size() > 76) {
            out += line + '\n';
            line = "  ";
        }
        line += (line.size() > 2 ? " " : "") + word;
    }
    // The last line is always added, so empty text still gives one indented line.
    return out + line + '\n';
}

} // namespace

QByteArray cliFormatsHelp()
{
    // The extensions come from archiveExtensionsText joined by ", ", which is the separator
    // wrapped() breaks after.
    return "\n"
           "Formats read: zip; 7z; rar and rar5; tar (ustar, pax, GNU), plain or\n"
           "compressed with gzip, bzip2, xz, zstd, lz4, lzip, lzma or compress;\n"
           "iso9660; cab; lha/lzh; xar; cpio; ar; and a single compressed file\n"
           "(gz, bz2, xz, zst, lz4, lz, lzma), which gives its one file. A split\n"
           "archive is listed from its first part. Their usual extensions:\n"
           + wrapped(QByteArray::fromStdString(archiveExtensionsText("", ", ")));
}

namespace {

bool parseFormat(const QString &name, RowFormat &format, QString &problem)
{
    // Names are compared exactly, so "TSV" or "Json" count as unknown formats.
    static const struct {
        const char *name;
        RowFormat format;
    } kFormats[] = {{"text", RowFormat::Text}, {"tsv", RowFormat::Tsv}, {"csv", RowFormat::Csv},
                    {"jsonl", RowFormat::Jsonl}, {"nul", RowFormat::Nul}};
    for (const auto &known : kFormats) {
        if (name == QLatin1String(known.name)) {
            format = known.format;
            return true;
        }
    }
    problem = QStringLiteral("unknown format \"%1\" (text, tsv, csv, jsonl or nul)").arg(name);
    return false;
}

// One extension stays exactly what was typed; a list is cut at its commas.
bool parseExtensions(const QString &value, QStringList &extensions, QString &problem)
{
    // An empty value ("--ext=", or --ext as the last argument) fails with `problem` left empty, so
    // the plain usage line is shown.
    if (value.isEmpty())
        return false;
    // The split keeps empty pieces, so "zip,,jar" or a trailing comma is caught below. A leading
    // dot is not removed: ".zip" becomes the pattern "*..zip".
    const QStringList parts = value.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.isEmpty()) {
            problem = QStringLiteral("empty extension in \"%1\"").arg(value);
            return false;
        }
    }
    // A later --ext replaces the list from an earlier one instead of adding to it.
    extensions = parts;
    return true;
}

// "auto", or an encoding iconv knows.
bool parseNamesEncoding(const QString &value, QString &encoding, QString &problem)
{
    if (value.isEmpty())
        return false;
    // "auto" is accepted in any case and stored as typed, without being checked against iconv.
    if (value.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) {
        // The name is checked by opening a converter from it to UTF-8, which is closed at once. A
        // name iconv does not know gives iconv_t(-1).
        const iconv_t cd = iconv_open("UTF-8", value.toLatin1().constData());
        if (cd == iconv_t(-1)) {
            problem = QStringLiteral("unknown names encoding \"%1\" (an iconv name such as CP866, or auto)")
                          .arg(value);
            return false;
        }
        iconv_close(cd);
    }
    // The name is stored as typed, not normalized.
    encoding = value;
    return true;
}

// The value of `--name VALUE` or `--name=VALUE`; false when `arg` is
// neither. An option at the end without its value leaves `value` null.
bool optionValue(const QStringList &args, int &i, const QString &name, QString &value)
{
    // `i` is passed by reference: for the two-argument form it is moved onto the value, so the
    // caller's loop does not read the value again as an argument.
    const QString &arg = args.at(i);
    if (arg == name) {
        // The next argument is taken even if it starts with "-": "--save --quiet" saves to a file
        // named "--quiet". With nothing after the option, the value is null and the caller's
        // empty-value check fails.
        value = i + 1 < args.size() ? args.at(++i) : QString();
        return true;
    }
    // The "=" is required, so "--extra" does not count as "--ext".
    if (arg.startsWith(name + QLatin1Char('='))) {
        value = arg.mid(name.size() + 1);
        return true;
    }
    return false;
}

} // namespace

bool parseCliOptions(const QStringList &args, CliOptions &options, QString &problem)
{
    // It is cleared first, so a false return with empty `problem` always means "show the usage
    // line".
    problem.clear();
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        QString value;
        // A lone "-" and any argument without a leading dash are paths, and so is every argument
        // after "--".
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            options.paths << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // Parsing goes on after --help, so a later bad option still returns false.
            options.help = true;
        } else if (arg == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (optionValue(args, i, QStringLiteral("--ext"), value)) {
            if (!parseExtensions(value, options.extensions, problem))
                return false;
        } else if (optionValue(args, i, QStringLiteral("--save"), value)) {
            if (value.isEmpty())
                return false;
            options.saveFile = value;
        } else if (optionValue(args, i, QStringLiteral("--names-encoding"), value)) {
            if (!parseNamesEncoding(value, options.namesEncoding, problem))
                return false;
        } else if (arg == QLatin1String("--nested")) {
            // The bare form takes no separate argument: in "--nested 2" the "2" becomes a path.
            options.nested = kDefaultNestedDepth;
        } else if (arg.startsWith(QLatin1String("--nested="))) {
            bool number = false;
            // 9 is the length of "--nested=". A value that is not a whole number, such as "" or
            // "3x", fails here, as does 0 or 9.
            const int depth = arg.mid(9).toInt(&number);
            if (!number || depth < 1 || depth > kMaxNestedDepth) {
                problem = QStringLiteral("--nested takes a depth from 1 to %1, not \"%2\"")
                              .arg(kMaxNestedDepth).arg(arg.mid(9));
                return false;
            }
            options.nested = depth;
        } else if (arg == QLatin1String("--recheck")) {
            options.recheck = true;
        } else if (optionValue(args, i, QStringLiteral("--catalogue"), value)) {
            if (value.isEmpty())
                return false;
            options.catalogue = value;
        } else if (optionValue(args, i, QStringLiteral("--find"), value)) {
            if (value.isEmpty())
                return false;
            options.find = value;
            options.findGiven = true;
        } else if (optionValue(args, i, QStringLiteral("--format"), value)) {
            if (value.isEmpty() || !parseFormat(value, options.format, problem))
                return false;
        } else {
            // An unknown option starting with "-" fails with `problem` empty, so only the usage
            // line is shown.
            return false;
        }
    }
    // These checks run after every argument is read, so "--find X --catalogue F" is as valid as
    // the reverse order.
    if ((options.findGiven || options.recheck) && options.catalogue.isEmpty()) {
        problem = QStringLiteral("%1 needs --catalogue FILE")
                      .arg(options.findGiven ? QStringLiteral("--find") : QStringLiteral("--recheck"));
        return false;
    }
    // Search mode only reads the catalogue, so paths given with it are rejected instead of
    // silently ignored.
    if (options.findGiven && !options.paths.isEmpty()) {
        problem = QStringLiteral("--find searches the catalogue: no PATH is listed with it");
        return false;
    }
    // A run must ask for something. Without help, --find or a path (for example only --catalogue
    // F), the result is false with empty `problem`, which means a usage error.
    return options.help || options.findGiven || !options.paths.isEmpty();
}
