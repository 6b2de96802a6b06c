// Every archive of the public corpus through the library in extract mode,
// and the methods we decode ourselves (LZMA, XZ, Zstandard).

#include "TestFiles.h"
#include "LibraryRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString corpus(const QString &name)
{
    return testfiles::corpusPath(QStringLiteral("public/") + name);
}

// "\x01" in the expected table stands for the control character.
QString unescape(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 3 < text.size() && text.at(i + 1) == QLatin1Char('x')) {
            bool ok = false;
            const int code = text.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

QSet<QString> pathSet(const QString &column)
{
    QSet<QString> set;
    if (column.isEmpty())
        return set;
    for (const QString &p : column.split(QStringLiteral(" | ")))
        set.insert(unescape(p));
    return set;
}

// The files the run wrote below `target`, less the `~` files it may leave.
QSet<QString> writtenBelow(const QString &target)
{
    QSet<QString> written;
    for (const QString &f : filesBelow(target)) {
        if (!QFileInfo(f).fileName().startsWith(QLatin1Char('~')))
            written.insert(f);
    }
    return written;
}

// Whether the library's result code fits the archive's kind.
bool resultFitsKind(int rc, const QString &kind, const QString &note, bool wroteAny)
{
    if (kind == QLatin1String("notzip"))  // or truncated, with entries recovered
        return rc == UZ_NOZIP || rc == UZ_BADERR || (rc == UZ_ERR && wroteAny);
    if (kind.contains(QLatin1String("corrupt")) && note.contains(QLatin1String("Info-ZIP rc=0")))
        return rc == UZ_OK || rc == UZ_WARN || rc == UZ_ERR;  // damage Info-ZIP may read past
    if (kind == QLatin1String("overlap"))
        return rc == UZ_ERR;
    if (kind.contains(QLatin1String("corrupt")))
        return rc == UZ_ERR || rc == UZ_BADERR;
    if (kind.contains(QLatin1String("encrypted")))
        return rc == UZ_WARN || rc == UZ_BADPWD;
    // ok, empty, symlink, malicious, unsupported: skipped or rewritten entries at most warn
    return rc == UZ_OK || rc == UZ_WARN;
}

using testfiles::readAll;

} // namespace

class TestUnzip32Corpus : public QObject {
    Q_OBJECT

private slots:
    void corpusArchive_data();
    void corpusArchive();
    void modernMethodsDecode();
    void modernMethodsList();
    void damagedZstdIsNotKept();
    void wrongCrcFailsEveryDecoder_data();
    void wrongCrcFailsEveryDecoder();
};

void TestUnzip32Corpus::corpusArchive_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("optional");
    QTest::addColumn<QString>("note");
    QF_CORPUS_PATH(tablePath, QStringLiteral("public-expected.tsv"));
    QFile table(tablePath);
    QVERIFY(table.open(QIODevice::ReadOnly));
    table.readLine();  // header
    int rowsRead = 0;
    while (!table.atEnd()) {
        QString line = QString::fromUtf8(table.readLine());
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        const QStringList cols = line.split(QLatin1Char('\t'));
        if (cols.size() < 5)
            continue;
        // The table was written when only zips were read: an archive of
        // another format under a zip's name is now read by its content.
        if (cols[0] == QLatin1String("libarchive--compat_gzip_1-tgz.zip")) {
            QTest::newRow(qPrintable(cols[0])) << cols[0] << QStringLiteral("ok")
                                               << QStringLiteral("f1 | f2 | f3 | d1/f1 | d1/f2 | d1/f3") << QString()
                                               << cols[3];
            ++rowsRead;
            continue;
        }
        QTest::newRow(qPrintable(cols[0])) << cols[0] << cols[1] << cols[2] << cols[4] << cols[3];
        ++rowsRead;
    }
    QCOMPARE(rowsRead, 77);
}

void TestUnzip32Corpus::corpusArchive()
{
    QFETCH(QString, archive);
    QFETCH(QString, kind);
    QFETCH(QString, rows);
    QFETCH(QString, optional);
    QFETCH(QString, note);

    QTemporaryDir sandbox(QStringLiteral("/dev/shm/qf_unzip32_XXXXXX"));
    QVERIFY(sandbox.isValid());
    const QString target = sandbox.filePath(QStringLiteral("t"));
    LibraryRun run;
    run.options.UseFolderNames = 1;
    run.options.OverwriteAll = 1;
    const int rc = run.extract(corpus(archive), target + QLatin1Char('/'));

    // Nothing outside the target, no link anywhere.
    const QStringList top = QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                          | QDir::NoDotAndDotDot);
    QVERIFY2(top.isEmpty() || top == QStringList{QStringLiteral("t")}, qPrintable(top.join(',')));
    QVERIFY(linksBelow(sandbox.path()).isEmpty());

    const QSet<QString> written = writtenBelow(target);
    const QSet<QString> required = pathSet(rows);
    const QSet<QString> allowed = required + pathSet(optional);
    const QSet<QString> missing = required - written;
    const QSet<QString> extra = written - allowed;
    // The result code matches the archive's kind.
    const bool rcOk = resultFitsKind(rc, kind, note, !written.isEmpty());

    const QString report = QStringLiteral("rc %1; missing: %2; not expected: %3; printed: %4")
                               .arg(rc)
                               .arg(QStringList(missing.values()).join(" | "),
                                    QStringList(extra.values()).join(" | "), run.prints.join(" / "));
    QVERIFY2(missing.isEmpty(), qPrintable(report));
    QVERIFY2(extra.isEmpty(), qPrintable(report));
    QVERIFY2(rcOk, qPrintable(report));
    // Every problem is printed.
    if (rc != UZ_OK)
        QVERIFY(!run.prints.isEmpty());

    // Storing nothing gives the same files, each at its size, the same
    // result and the same problems.
    const QString sparse = sandbox.filePath(QStringLiteral("s"));
    LibraryRun check;
    check.options = run.options;
    check.options.StoreNothing = 1;
    QCOMPARE(check.extract(corpus(archive), sparse + QLatin1Char('/')), rc);
    QCOMPARE(filesBelow(sparse), filesBelow(target));
    for (const QString &f : filesBelow(target))
        QCOMPARE(QFileInfo(sparse + QLatin1Char('/') + f).size(), QFileInfo(target + QLatin1Char('/') + f).size());
    QCOMPARE(check.prints.size(), run.prints.size());
}

void TestUnzip32Corpus::modernMethodsDecode()
{
    QF_REQUIRE_CORPUS();
    // Our own decoders check CRC and length; the file must have the listed size.
    for (const char *name : {"libzip--testfile-lzma.zip", "libzip--testfile-xz.zip",
                             "libzip--testfile-zstd.zip", "libarchive--lzma_multi.zip"}) {
        LibraryRun listing;
        QCOMPARE(listing.list(corpus(QLatin1String(name))), int(UZ_OK));
        QVERIFY(!listing.listed.isEmpty());
        QTemporaryDir dir;
        LibraryRun run;
        QCOMPARE(run.extract(corpus(QLatin1String(name)), dir.path()), int(UZ_OK));
        for (const ListedEntry &e : listing.listed) {
            QVERIFY(e.size > 0);
            QCOMPARE(QFileInfo(dir.filePath(e.path)).size(), qint64(e.size));
        }
    }
}

void TestUnzip32Corpus::modernMethodsList()
{
    QF_REQUIRE_CORPUS();
    LibraryRun run;
    QCOMPARE(run.list(corpus(QStringLiteral("libzip--testfile-zstd.zip"))), int(UZ_OK));
    QCOMPARE(run.listed.size(), 1);
    QCOMPARE(run.listed[0].method, QStringLiteral("Zstd"));
    QCOMPARE(run.listed[0].path, QStringLiteral("abac-repeat.txt"));
}

void TestUnzip32Corpus::damagedZstdIsNotKept()
{
    QF_REQUIRE_CORPUS();
    QByteArray bytes = readAll(corpus(QStringLiteral("libzip--testfile-zstd.zip")));
    // Flip a byte in the middle of the compressed data (after the 30-byte
    // header and the 15-byte name).
    QVERIFY(bytes.size() > 80);
    bytes[60] = char(bytes[60] ^ 0x55);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.zip"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    LibraryRun run;
    const QString target = dir.filePath(QStringLiteral("out"));
    QCOMPARE(run.extract(path, target), int(UZ_ERR));
    QVERIFY(filesBelow(target).isEmpty());
}

void TestUnzip32Corpus::wrongCrcFailsEveryDecoder_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<bool>("storeNothing");
    // Read straight from the file, by libzip, and by our own decoders.
    for (const char *name : {"libzip--test.zip", "libarchive--bzip2_multi.zip", "libzip--testfile-lzma.zip",
                             "libzip--testfile-xz.zip", "libzip--testfile-zstd.zip"}) {
        for (const bool storeNothing : {false, true})
            QTest::addRow("%s%s", name, storeNothing ? ", storing nothing" : "") << QString::fromLatin1(name)
                                                                               << storeNothing;
    }
}

// The CRC-32 every central entry declares, one bit off: whichever decoder
// reads the data, the entry fails the same check, in the same words.
void TestUnzip32Corpus::wrongCrcFailsEveryDecoder()
{
    QF_REQUIRE_CORPUS();
    QFETCH(QString, archive);
    QFETCH(bool, storeNothing);
    QByteArray bytes = readAll(corpus(archive));
    // In the local headers too: libzip would refuse the two disagreeing.
    int central = 0;
    for (const auto &[signature, crcAt] : {std::pair("PK\x01\x02", 16), std::pair("PK\x03\x04", 14)}) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            bytes[at + crcAt] = char(bytes[at + crcAt] ^ 0x01);
            central += crcAt == 16 ? 1 : 0;
        }
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("crc.zip"));
    QVERIFY(testfiles::writeFile(path, bytes));
    LibraryRun listing;
    QCOMPARE(listing.list(path), int(UZ_OK));
    QCOMPARE(listing.listed.size(), central);
    int files = 0;
    for (const ListedEntry &e : listing.listed)
        files += e.path.endsWith(QLatin1Char('/')) ? 0 : 1;
    QVERIFY(files > 0);

    LibraryRun run;
    run.options.StoreNothing = storeNothing;
    const QString target = dir.filePath(QStringLiteral("out"));
    QCOMPARE(run.extract(path, target), int(UZ_ERR));
    QVERIFY(filesBelow(target).isEmpty());
    QVERIFY2(run.prints.filter(QStringLiteral("CRC error - file not kept")).size() == files,
             qPrintable(run.prints.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestUnzip32Corpus)
#include "tst_unzip32corpus.moc"
