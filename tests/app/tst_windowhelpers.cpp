/*
 * Exercises the window helpers: centring a form on its screen, the file-exists test, loading a
 * cursor file and its hotspot, and the start-up resources. Further tests check the data files the
 * build places beside the executables and the contents of the sample archives in the source tree.
 * Paths to shipped data come from the QF_SOURCE_DIR macro; tests that need the external unzip tool
 * or an ico image writer skip when it is absent.
 */
#include "WindowHelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImageWriter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class TestWindowHelpers : public QObject {
    Q_OBJECT
private slots:
    void centerForm_data();
    void centerForm();
    void centerFormShownWindow();
    void fileExists_data();
    void fileExists();
    void fileExistsPipe();
    void shippedCursor();
    void cursorRejectsNonCursors_data();
    void cursorRejectsNonCursors();
    void iconFileUsesCentre();
    void shippedDataBesideProgram();
    void sampleArchiveShapes_data();
    void sampleArchiveShapes();
    void iconResource();
};

void TestWindowHelpers::centerForm_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("main window") << QSize(536, 547);
    QTest::newRow("odd difference") << QSize(267, 221);
    QTest::newRow("tiny") << QSize(1, 1);
    QTest::newRow("wider than the screen") << QSize(5000, 100);
}

void TestWindowHelpers::centerForm()
{
    QFETCH(QSize, size);
    QWidget form;
    form.setFixedSize(size);
    CenterForm(&form);
    const QRect screen = form.screen()->geometry();
    // Equal margins on both sides, to the nearest pixel.
    const int leftMargin = form.x() - screen.x();
    // right() and bottom() are inclusive, hence the -1 on the form's last column and row; on a
    // 1920-wide screen, width 267 at x 827 gives margins of 827 and 826.
    const int rightMargin = screen.right() - (form.x() + size.width() - 1);
    const int topMargin = form.y() - screen.y();
    const int bottomMargin = screen.bottom() - (form.y() + size.height() - 1);
    QVERIFY2(qAbs(leftMargin - rightMargin) <= 1,
             qPrintable(QStringLiteral("%1 vs %2").arg(leftMargin).arg(rightMargin)));
    QVERIFY(qAbs(topMargin - bottomMargin) <= 1);
    // lround rounds halves away from zero, so 1653 / 2.0 = 826.5 becomes 827; a form wider than
    // the screen gets a negative offset and starts left of the screen's edge.
    QCOMPARE(form.x(), screen.x() + int(std::lround((screen.width() - size.width()) / 2.0)));
}

void TestWindowHelpers::centerFormShownWindow()
{
    QWidget form;
    form.resize(300, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    CenterForm(&form);
    const QRect screen = form.screen()->geometry();
    // A shown window has a frame, so centring is judged on frameGeometry, not on the client area.
    const QRect frame = form.frameGeometry();
    QVERIFY(qAbs((frame.left() - screen.left()) - (screen.right() - frame.right())) <= 1);
    QVERIFY(qAbs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())) <= 1);
}

void TestWindowHelpers::fileExists_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("expected");
    QTest::newRow("file") << "a.txt" << true;
    QTest::newRow("empty file") << "empty.bin" << true;
    QTest::newRow("missing") << "nope.txt" << false;
    QTest::newRow("folder") << "sub" << false;
    QTest::newRow("folder with separator") << "sub/" << false;
    QTest::newRow("file under a missing folder") << "gone/a.txt" << false;
    QTest::newRow("file as a folder") << "a.txt/x" << false;
    QTest::newRow("empty path") << QString() << false;
}

void TestWindowHelpers::fileExists()
{
    QFETCH(QString, relative);
    QFETCH(bool, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile a(dir.filePath("a.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("x");
    a.close();
    QFile e(dir.filePath("empty.bin"));
    QVERIFY(e.open(QIODevice::WriteOnly));
    e.close();
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    // A null relative path tests the empty path itself, not the temporary folder plus a slash.
    const QString path = relative.isNull() ? QString() : dir.path() + '/' + relative;
    // Only existing files count: an empty file passes, while folders, missing paths and a path
    // through a file fail.
    QCOMPARE(FileExists(path), expected);
}

void TestWindowHelpers::fileExistsPipe()
{
#ifdef Q_OS_UNIX
    // Loading a pipe as a picture would block start-up for good.
    QTemporaryDir dir;
    const QString path = dir.filePath("pipe");
    // The FIFO, readable and writable by its owner only, is a special file that must not count as
    // existing.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(!FileExists(path));
#else
    QSKIP("POSIX only");
#endif
}

void TestWindowHelpers::shippedCursor()
{
    const QString path = QStringLiteral(QF_SOURCE_DIR "/data/HAND-M.CUR");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.left(6), QByteArray("\0\0\2\0\1\0", 6));  // a cursor, one image

    // ok starts false, so the check proves that loadCursorFile set it.
    bool ok = false;
    const QCursor cursor = loadCursorFile(path, &ok);
    QVERIFY(ok);
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.pixmap().size(), QSize(32, 32));
    QCOMPARE(cursor.hotSpot(), QPoint(10, 2));
    // The hotspot is the fingertip: opaque outline there, clear in the corner.
    const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(image.pixel(10, 2)), 255);
    QCOMPARE(qGray(image.pixel(10, 2)), 0);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
    QCOMPARE(image.pixel(10, 5), qRgba(255, 255, 255, 255));  // inside the finger
}

void TestWindowHelpers::cursorRejectsNonCursors_data()
{
    QTest::addColumn<QByteArray>("content");
    QFile cur(QStringLiteral(QF_SOURCE_DIR "/data/HAND-M.CUR"));
    QVERIFY(cur.open(QIODevice::ReadOnly));
    const QByteArray real = cur.readAll();

    QTest::newRow("garbage") << QByteArray("this is not a cursor at all, just some text\n");
    QTest::newRow("empty") << QByteArray();
    // Prefixes of the real file, 22 and 200 bytes long, must fail as truncated data.
    QTest::newRow("header only") << real.left(22);
    QTest::newRow("cut short") << real.left(200);
    QByteArray wrongType = real;
    // The real file with only byte 2 changed.
    wrongType[2] = 7;
    QTest::newRow("unknown type") << wrongType;
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    // A valid PNG stored under a cursor's file name must still be refused.
    QImage(8, 8, QImage::Format_ARGB32).save(&buf, "PNG");
    QTest::newRow("a PNG") << png;
}

void TestWindowHelpers::cursorRejectsNonCursors()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath("HAND-M.CUR"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // ok starts true, so each failure has to be written by the loader; a failed load falls back to
    // the arrow cursor, and a missing file fails the same way.
    bool ok = true;
    const QCursor cursor = loadCursorFile(file.fileName(), &ok);
    QVERIFY(!ok);
    QCOMPARE(cursor.shape(), Qt::ArrowCursor);

    ok = true;
    loadCursorFile(dir.filePath("missing.cur"), &ok);
    QVERIFY(!ok);
}

void TestWindowHelpers::iconFileUsesCentre()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("x.ico");
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QImageWriter writer(path, "ico");
    if (!writer.write(image))
        QSKIP("no ico writer in this Qt");
    bool ok = false;
    const QCursor cursor = loadCursorFile(path, &ok);
    QVERIFY(ok);
    // An icon carries no hotspot, so the loader uses the image centre, (8, 8) for 16 by 16.
    QCOMPARE(cursor.hotSpot(), QPoint(8, 8));
}

void TestWindowHelpers::shippedDataBesideProgram()
{
    // The build copies the data files beside the executables, unchanged.
    const QDir bin(QCoreApplication::applicationDirPath());
    const QDir source(QStringLiteral(QF_SOURCE_DIR "/data"));
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // A missing copy reads as an empty array, so non-empty is checked first; without that check,
    // two missing files would compare equal.
    QVERIFY(!bytes(bin.filePath("HAND-M.CUR")).isEmpty());
    QCOMPARE(bytes(bin.filePath("HAND-M.CUR")), bytes(source.filePath("HAND-M.CUR")));

    QCOMPARE(QDir(bin.filePath("Splash")).entryList(QDir::Files), QStringList{"splash.png"});
    QCOMPARE(QPixmap(bin.filePath("Splash/splash.png")).size(), QSize(300, 180));

    const QStringList samples = QDir(bin.filePath("Samples")).entryList(QDir::Files, QDir::Name);
    QCOMPARE(samples, QStringList({"drafts.zip", "empty-folder.zip", "nested-folders.zip",
                                   "password.zip", "unicode-names.zip"}));
    for (const QString &name : samples) {
        const QByteArray zip = bytes(bin.filePath("Samples/" + name));
        QCOMPARE(zip, bytes(source.filePath("Samples/" + name)));
        // Each sample must match its source byte for byte, begin with the zip local header
        // signature and stay under 10 KiB.
        QVERIFY2(zip.startsWith("PK\3\4") && zip.size() < 10 * 1024, qPrintable(name));
    }
}

void TestWindowHelpers::sampleArchiveShapes_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("nested") << "nested-folders.zip"
                            << QStringList{"top.txt", "docs/readme.txt", "docs/guide/overview.txt",
                                           "docs/guide/chapter1/intro.txt"};
    QTest::newRow("tilde") << "drafts.zip" << QStringList{"report.txt", "~draft.txt", "notes.txt"};
    QTest::newRow("password") << "password.zip" << QStringList{"secret.txt", "open.txt"};
    QTest::newRow("unicode") << "unicode-names.zip"
                             << QStringList{QStringLiteral("Café/naïve.txt"),
                                            QStringLiteral("日本語.txt"), "plain.txt"};
    QTest::newRow("empty folder") << "empty-folder.zip" << QStringList{"empty/", "readme.txt"};
}

void TestWindowHelpers::sampleArchiveShapes()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, entries);
    const QString unzip = QStandardPaths::findExecutable("unzip");
    if (unzip.isEmpty())
        QSKIP("Info-ZIP unzip is not installed");
    const QString path = QStringLiteral(QF_SOURCE_DIR "/data/Samples/") + archive;

    QProcess list;
    // -Z1 lists only the entry names, one per line, in archive order.
    list.start(unzip, {"-Z1", path});
    QVERIFY(list.waitForFinished());
    QCOMPARE(list.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(list.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
             entries);

    // Every entry extracts with a good CRC; only secret.txt needs the password.
    QProcess test;
    // -tq tests every entry quietly; the password is used only by encrypted entries, so archives
    // without encryption pass with it too.
    test.start(unzip, {"-tq", "-P", "secret", path});
    QVERIFY(test.waitForFinished());
    QCOMPARE(test.exitCode(), 0);
    if (archive == "password.zip") {
        QProcess locked;
        // A wrong password on the encrypted entry must fail, and the plain entry must extract to
        // standard output with no password at all.
        locked.start(unzip, {"-tq", "-P", "wrong", path, "secret.txt"});
        QVERIFY(locked.waitForFinished());
        QVERIFY(locked.exitCode() != 0);
        QProcess open;
        open.start(unzip, {"-p", path, "open.txt"});
        QVERIFY(open.waitForFinished());
        QCOMPARE(open.readAllStandardOutput(), QByteArray("This entry is not encrypted.\n"));
    }
}

void TestWindowHelpers::iconResource()
{
    // initStartupResources runs before the icon is looked up in the resource system.
    initStartupResources();
    QVERIFY(QFile::exists(QStringLiteral(":/quillfern.png")));
    const QPixmap pixmap(QStringLiteral(":/quillfern.png"));
    QCOMPARE(pixmap.size(), QSize(256, 256));
    QVERIFY(!QIcon(QStringLiteral(":/quillfern.png")).isNull());
}

QTEST_MAIN(TestWindowHelpers)
#include "tst_windowhelpers.moc"
