// The lister's formats read back as other programs would: JSON lines with
// QJsonDocument, CSV with Python's csv module, TSV by undoing its escapes,
// NUL-ended rows by splitting; and text, the format when none is given.

#include "ListerRawRun.h"
#include "ZipBuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// One record read back: a file (archive, path, size, modified) or an
// archive's account (archive, files listed, summary).
struct Record {
    // Files sort before accounts: when the two kinds differ, a record is less only if the other is
    // an account; records of the same kind compare field by field.
    bool account = false;
    QStringList fields;
    bool operator<(const Record &o) const { return account != o.account ? o.account : fields < o.fields; }
};

// What stands between the separators, the last one ending the output.
QList<QByteArray> pieces(const QByteArray &out, char separator)
{
    // Splitting "a\nb\n" on '\n' gives "a", "b" and a trailing empty piece; only that last empty
    // piece is dropped, so an empty line in the middle is kept.
    QList<QByteArray> list = out.split(separator);
    if (list.value(list.size() - 1).isEmpty())
        list.removeLast();
    return list;
}

QString jsonText(const QJsonValue &v)
{
    // Numbers come back as whole-number text (13.0 gives "13"), strings as they stand, and any
    // other JSON type as "".
    return v.isDouble() ? QString::number(qint64(v.toDouble())) : v.toString();
}

QList<Record> readJsonLines(const QByteArray &out)
{
    QList<Record> records;
    for (const QByteArray &line : pieces(out, '\n')) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        // One unparsable line replaces the whole result with a single record that names it, so the
        // comparison fails and shows the line.
        if (error.error != QJsonParseError::NoError)
            return {{false, {"unparsable: " + QString::fromUtf8(line)}}};
        if (o.value("type") == "file") {
            records << Record{false, {o["archive"].toString(), o["path"].toString(), jsonText(o["size"]),
                                      jsonText(o["modified"])}};
        } else if (o.value("type") == "account") {
            const QJsonObject a = o["account"].toObject();
            // Every archive here is a zip or no archive at all: the format
            // is "zip" when the library named one, else "".
            const bool consistent = !a["complete"].toBool() && !a["losses"].toArray().isEmpty()
                                    && a["format"].isString()
                                    && (a["format"] == ""
                                        || (a["format"] == "zip"
                                            && !a["losses"].toArray().contains(QJsonValue("not a zip archive"))));
            records << Record{true, {o["archive"].toString(), jsonText(a["files"]),
                                     consistent ? a["summary"].toString() : "inconsistent account"}};
        } else {
            records << Record{false, {"unknown record: " + QString::fromUtf8(line)}};
        }
    }
    return records;
}

// Rows of cells: the first the header, those whose first cell begins with
// "#" accounts.
QList<Record> fromCells(const QList<QStringList> &rows)
{
    QList<Record> records;
    for (const QStringList &cells : rows) {
        // A row whose first cell starts with "#" is an account and loses that cell; every other
        // row, the header included, is kept whole.
        const bool account = cells.value(0).startsWith('#');
        records << Record{account, account ? QStringList{cells.mid(1)} : cells};
    }
    return records;
}

QList<Record> readCsv(const QByteArray &out)
{
    // newline='' keeps CR and LF inside quoted fields, and strict=True makes bad quoting an error
    // instead of a guess; the rows go back as one JSON array.
    static const char script[] =
        "import csv, io, json, sys\n"
        "text = io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8', newline='')\n"
        "json.dump(list(csv.reader(text, strict=True)), sys.stdout)\n";
    QProcess python;
    python.start("python3", {"-c", script});
    python.write(out);
    python.closeWriteChannel();
    // A timeout after 60 s, a Python error or a missing python3 all become one record carrying the
    // error text.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {{false, {"csv module refused: " + QString::fromUtf8(python.readAllStandardError())}}};
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return fromCells(rows);
}

QString tsvUnescaped(const QString &field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A backslash as the last character has nothing after it to escape and is kept as it
        // stands.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const QChar c = field[++i];
        if (c == 'x') {
            // "\x01" takes the next two characters as hex and gives U+0001; the index then skips
            // past them.
            out += QChar(field.mid(i + 1, 2).toUShort(nullptr, 16));
            i += 2;
        } else {
            // t, n and r become tab, LF and CR; any other character after a backslash stands for
            // itself, so "\\" reads back as one backslash.
            out += c == 't' ? QChar('\t') : c == 'n' ? QChar('\n') : c == 'r' ? QChar('\r') : c;
        }
    }
    return out;
}

QList<Record> readTsv(const QByteArray &out)
{
    QList<QStringList> rows;
    for (const QByteArray &line : pieces(out, '\n')) {
        QStringList cells;
        // Splitting on raw tabs before unescaping is sound only because a tab inside a cell is
        // written as "\t".
        for (const QString &cell : QString::fromUtf8(line).split('\t'))
            cells << tsvUnescaped(cell);
        rows << cells;
    }
    return fromCells(rows);
}

// A NUL-ended row is archive + "/" + path; split where the archive ends.
QList<Record> readNul(const QByteArray &out, const QStringList &archives)
{
    QList<Record> records;
    for (const QByteArray &bytes : pieces(out, '\0')) {
        const QString row = QString::fromUtf8(bytes);
        QString archive;
        // The last archive in the list whose path plus "/" begins the row wins; with no match the
        // archive stays empty and the path is everything after the first character.
        for (const QString &a : archives)
            archive = row.startsWith(a + '/') ? a : archive;
        // NUL rows carry only archive and path, so these records have two fields and there are
        // never accounts.
        records << Record{false, {archive, row.mid(archive.size() + 1)}};
    }
    return records;
}

QList<Record> readBack(const QString &format, const QByteArray &out, const QStringList &archives)
{
    if (format == "jsonl")
        return readJsonLines(out);
    if (format == "nul")
        return readNul(out, archives);
    // Any format other than jsonl, nul and csv is read as TSV.
    return format == "csv" ? readCsv(out) : readTsv(out);
}

bool accountsFollowTheirFiles(const QList<Record> &records)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        // For each account, no file record of the same archive may come later: an archive's
        // account has to follow all of its files.
        for (qsizetype j = i + 1; j < records.size() && records[i].account; ++j) {
            if (!records[j].account && records[j].fields.value(0) == records[i].fields.value(0))
                return false;
        }
    }
    return true;
}

class TestListerFormats : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsReadBack_data();
    void formatsReadBack();
    void textFormatIsTheDefault();

private:
    // The lister, or `program` in the lister's environment.
    Run run(const QStringList &args, const QString &program = QString());
    QString m_program;
    // One scratch folder serves every run of this test object and goes when the object is
    // destroyed.
    QTemporaryDir m_scratch{"/dev/shm/qf-fmt-XXXXXX"};
};

void TestListerFormats::initTestCase()
{
    m_program = QCoreApplication::applicationDirPath() + "/quillfern-list";
    QVERIFY2(QFile::exists(m_program), qPrintable(m_program));
    QVERIFY(m_scratch.isValid());
}

Run TestListerFormats::run(const QStringList &args, const QString &program)
{
    // An empty program means the lister itself.
    return runInListerEnvironment(program.isEmpty() ? m_program : program, m_scratch.path(), args);
}

void TestListerFormats::formatsReadBack_data()
{
    QTest::addColumn<QString>("format");
    for (const char *format : {"tsv", "csv", "jsonl", "nul"})
        QTest::newRow(format) << format;
}

void TestListerFormats::formatsReadBack()
{
    QFETCH(QString, format);
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    const QString names = dir.filePath("names.zip");
    // The archive's own path holds a control byte, a backslash, a comma, a quote and a tab, so
    // every format must escape the archive column as well as the path.
    const QString odd = dir.filePath("we\x01ird\\ar,\"ch\tive.zip");
    const QString damaged = dir.filePath("damaged.zip");
    const QString junk = dir.filePath("junk.zip");
    const QList<QByteArray> entries = {"plain.txt",    "com,ma.txt", "quo\"te.txt",    "tab\there.txt",
                                       "new\nline.txt", "cr\rx.txt", "caf\xc3\xa9.txt", "d/e/deep.txt"};
    QVector<RawEntry> raw;
    for (const QByteArray &name : entries)
        raw << storedEntry(name, "data of " + name);
    QVERIFY(writeFile(names, rawZip(raw)));
    QVERIFY(writeFile(odd, rawZip({storedEntry("inner.txt", "12345")})));
    RawEntry bad = storedEntry("bad.txt", "bad data");
    // Flipping one CRC bit makes bad.txt fail its check, so damaged.zip lists only good.txt and
    // gives an account of one file.
    bad.crc ^= 1;
    QVERIFY(writeFile(damaged, rawZip({storedEntry("good.txt", "good"), bad})));
    // A hundred 'j' bytes are no archive at all: an account with 0 files.
    QVERIFY(writeFile(junk, QByteArray(100, 'j')));

    const QString saved = dir.filePath("saved.out");
    const Run r = run({"--format", format, "--save", saved, names, odd, damaged, junk});
    QCOMPARE(r.exitCode, 1);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // --save must write exactly what goes to standard output, byte for byte.
    QCOMPARE(file.readAll(), r.out);

    // Every entry time is 2021-01-01 00:00 on the lister's (JST) clock.
    const QString when = "2020-12-31T15:00:00Z";
    QList<Record> expected;
    for (const QByteArray &name : entries)
        expected << Record{false, {names, QString::fromUtf8(name), QString::number(8 + name.size()), when}};
    expected << Record{false, {odd, "inner.txt", "5", when}} << Record{false, {damaged, "good.txt", "4", when}};
    // Standard error still says what each account says.
    const QStringList said = QString::fromUtf8(r.err).split('\n', Qt::SkipEmptyParts);
    // Only damaged.zip and junk.zip are incomplete; names.zip and the odd archive list fully and
    // say nothing.
    QCOMPARE(said.size(), 2);
    for (const QString &line : said) {
        const QString archive = line.startsWith("quillfern-list: " + damaged) ? damaged : junk;
        QVERIFY2(line.startsWith("quillfern-list: " + archive + ": "), qPrintable(line));
        // The nul format writes no accounts, so only files are expected for it.
        if (format != "nul")
            expected << Record{true, {archive, archive == damaged ? "1" : "0",
                                      line.mid(QString("quillfern-list: " + archive + ": ").size())}};
    }

    // A tab is written as \t, not as any other escape that reads back.
    QVERIFY(format != "tsv" || r.out.contains("\ttab\\there.txt\t"));
    QList<Record> got = readBack(format, r.out, {names, odd, damaged, junk});
    if (format == "tsv" || format == "csv")
        QCOMPARE(got.isEmpty() ? QStringList() : got.takeFirst().fields, QStringList({"archive", "path", "size", "modified"}));
    for (Record &e : expected)
        e.fields = format == "nul" ? e.fields.mid(0, 2) : e.fields;
    QVERIFY(accountsFollowTheirFiles(got));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    // Going to the longer of the two lists makes a missing or extra record show as a comparison
    // against an empty one.
    for (qsizetype i = 0; i < qMax(got.size(), expected.size()); ++i)
        QCOMPARE(got.value(i).fields.join(" | "), expected.value(i).fields.join(" | "));
}

void TestListerFormats::textFormatIsTheDefault()
{
    QTemporaryDir dir("/dev/shm/qf-zips-XXXXXX");
    QVERIFY(writeZip(dir.filePath("a.zip"), {{"one.txt", "1"}, {"tab\tx.txt", "2"}}));
    QVERIFY(writeFile(dir.filePath("junk.zip"), "not a zip"));
    const QStringList paths{dir.filePath("a.zip"), dir.filePath("junk.zip")};
    const Run plain = run(paths);
    QCOMPARE(plain.exitCode, 1);
    // Text output writes a tab as \x09, where TSV writes \t.
    QVERIFY(plain.out.contains("/tab\\x09x.txt\n"));
    // Both spellings of the option must give the same exit code and the same bytes on both streams
    // as giving no format.
    for (const QStringList &format : {QStringList{"--format", "text"}, QStringList{"--format=text"}}) {
        const Run text = run(format + paths);
        QCOMPARE(text.exitCode, plain.exitCode);
        QCOMPARE(text.out, plain.out);
        QCOMPARE(text.err, plain.err);
    }
}

} // namespace

QTEST_GUILESS_MAIN(TestListerFormats)
#include "tst_listerformats.moc"
