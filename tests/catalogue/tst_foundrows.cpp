// --find writes most rows straight from the catalogue's bytes: in every
// format, and for names that need escaping or not, what it writes must be
// byte for byte what the lister's own row forms write for the same row.

#include "Catalogue.h"
#include "FoundRows.h"
#include "TreeWalk.h"

#include <QtTest>

class TestFoundRows : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTheRowForms_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("nested");
        const struct {
            const char *name;
            RowFormat format;
        } formats[] = {{"text", RowFormat::Text}, {"nul", RowFormat::Nul}, {"tsv", RowFormat::Tsv},
                       {"csv", RowFormat::Csv}, {"jsonl", RowFormat::Jsonl}};
        // Each of the five formats runs once plain and once nested: ten rows in all. RowFormat
        // travels as an int and is cast back in the test.
        for (const auto &f : formats)
            for (const bool nested : {false, true})
                QTest::addRow("%s%s", f.name, nested ? ", nested" : "") << int(f.format) << nested;
    }

    void sameBytesAsTheRowForms()
    {
        QFETCH(int, format);
        QFETCH(bool, nested);
        // The space in the archive name makes the formats that quote or escape show whether they
        // do so.
        const QString archive = QStringLiteral("/data/set 1.zip");
        const QDateTime listedAt = QDateTime::fromSecsSinceEpoch(1700000000);
        // The second chain member holds a comma and double quotes, so the chain field needs
        // escaping in csv and jsonl.
        const QStringList none, chain{QStringLiteral("a.war"), QStringLiteral("lib/b, \"c\".jar")};
        const struct {
            const char *folder, *name;
            qint64 size;
            bool inner;
        } rows[] = {
            {"docs/", "report.txt", 12, false},  {"", "top", -1, false},
            {"x/", "tab\there", 0, false},       {"x/", "comma,\"quoted\"", 3, false},
            {"x/", "back\\slash", 4, false},     {"x/", "line\nend\x7f", 5, false},
            {"straße/", "ünï.txt", 6, false},    {"x/", "big", Q_INT64_C(123456789012345), false},
            {"WEB-INF/", "app.class", 7, true},  {"", "plain", 8, true},
        };
        // The fast writer appends from byte views. The RowWriter builds the same row from a
        // FoundFile, and its output is taken as the expected bytes.
        FoundRowWriter fast(RowFormat(format), nested);
        const RowWriter slow(RowFormat(format), nested);
        QByteArray written, expected;
        const QByteArray head = (archive + QLatin1Char('/')).toUtf8();
        for (const auto &r : rows) {
            const QStringList &inside = r.inner ? chain : none;
            // Every chain member is followed by "!/": for inner rows this gives a.war!/lib/b,
            // "c".jar!/, and plain rows get no chain.
            const QByteArray chainBytes = r.inner ? (chain.join(QLatin1String("!/")) + QLatin1String("!/")).toUtf8()
                                                  : QByteArray();
            Catalogue::FoundRow row;
            row.head = head;
            row.chain = chainBytes;
            row.folder = QByteArrayView(r.folder);
            row.name = QByteArrayView(r.name);
            row.size = r.size;
            // Adding the size gives each row its own modified time, for example 1600000012 for
            // report.txt.
            row.modified = 1600000000 + r.size;
            // The pointer fields point at locals that live until the end of the test, past every
            // append.
            row.archive = &archive;
            row.listedAt = &listedAt;
            row.state = Catalogue::State::Changed;
            row.inside = &inside;
            fast.append(written, row);

            FoundFile file;
            file.inner = QString::fromUtf8(chainBytes + r.folder + r.name);
            file.row = archive + QLatin1Char('/') + file.inner;
            file.inside = inside;
            // innermostAt is where the innermost file's path starts in inner, counted in
            // characters. The chain a.war!/lib/b, "c".jar!/ gives 23; plain rows give 0.
            file.innermostAt = QString::fromUtf8(chainBytes).size();
            file.size = r.size;
            file.modified = row.modified;
            // The listed time is passed as UTC ISO text, and the state as "changed", to mirror the
            // State::Changed set on the fast row.
            expected += slow.found(file, listedAt.toUTC().toString(Qt::ISODate), QStringLiteral("changed"));
        }
        // Comparing as text first gives a readable difference on failure. The byte comparison
        // after it still catches differences that decoding would hide.
        QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(expected));
        QCOMPARE(written, expected);
    }
};

QTEST_GUILESS_MAIN(TestFoundRows)
#include "tst_foundrows.moc"
