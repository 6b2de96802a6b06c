/*
 * Tests ApplySkin against a skin file x/o.cjs in a fresh program folder that init sets for every
 * test. When that path is a readable file, the window's background becomes the application's
 * button colour and the file's UTF-8 text becomes its style sheet. A bare folder, or a folder in
 * the file's place, leaves the white window unchanged. Content that cannot be read as text still
 * changes the colour, but the sheet stays empty and a warning is logged.
 */
#include "Appearance.h"
#include "AppPaths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

namespace {
// A stand-in for the main window: white, with one of each skinned control.
struct Window {
    // White is set explicitly so that any change of background colour can be seen.
    QWidget form;
    QPushButton *button = new QPushButton("Help", &form);
    QTreeView *tree = new QTreeView(&form);
    QProgressBar *bar = new QProgressBar(&form);
    Window()
    {
        QPalette pal = form.palette();
        pal.setColor(QPalette::Window, Qt::white);
        form.setPalette(pal);
        form.setAutoFillBackground(true);
    }
    QColor background() const { return form.palette().color(QPalette::Window); }
};
} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void withoutSkinNothingChanges();
    void skinIsApplied();
    void exampleSkinParses();
    void skinThatIsAFolder();
    void unusableSkinFile_data();
    void unusableSkinFile();

private:
    void writeSkin(const QByteArray &content);
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAppearance::init()
{
    // Replacing the pointer deletes the previous test's folder and its skin.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    setProgramFolderForTesting(m_dir->path());
    // The button colour must differ from white, or the checks below prove nothing.
    QVERIFY(QApplication::palette().color(QPalette::Button) != QColor(Qt::white));
}

void TestAppearance::cleanup()
{
    // An empty path undoes the program folder that init set.
    setProgramFolderForTesting(QString());
}

void TestAppearance::writeSkin(const QByteArray &content)
{
    QVERIFY(QDir(m_dir->path()).mkpath("x"));
    QFile f(m_dir->filePath("x/o.cjs"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

void TestAppearance::withoutSkinNothingChanges()
{
    QVERIFY(QDir(m_dir->path()).mkpath("x"));  // the folder alone is no skin
    Window w;
    ApplySkin(&w.form);
    QCOMPARE(w.background(), QColor(Qt::white));
    QVERIFY(w.form.styleSheet().isEmpty());
}

void TestAppearance::skinIsApplied()
{
    // The non-ASCII comment checks that the sheet is decoded as UTF-8, since it is compared with
    // QString::fromUtf8.
    const QByteArray sheet = "QPushButton { color: rgb(1, 2, 3); }\n/* café */\n";
    writeSkin(sheet);
    QCOMPARE(skinFilePath(), QDir(m_dir->path()).filePath("x/o.cjs"));
    Window w;
    ApplySkin(&w.form);
    // init made sure this colour differs from white, so a match proves the background was changed.
    QCOMPARE(w.background(), QApplication::palette().color(QPalette::Button));
    QVERIFY(w.form.autoFillBackground());
    QCOMPARE(w.form.styleSheet(), QString::fromUtf8(sheet));
    // The sheet reaches the buttons of the window.
    w.button->ensurePolished();
    QCOMPARE(w.button->palette().color(QPalette::ButtonText), QColor(1, 2, 3));
}

void TestAppearance::exampleSkinParses()
{
    QFile example(QStringLiteral(QF_SOURCE_DIR "/data/skins/example.cjs"));
    QVERIFY(example.open(QIODevice::ReadOnly));
    const QByteArray sheet = example.readAll();
    writeSkin(sheet);
    // Qt only warns about a style sheet it cannot parse.
    QTest::failOnWarning(QRegularExpression(".*"));
    Window w;
    ApplySkin(&w.form);
    QCOMPARE(w.form.styleSheet(), QString::fromUtf8(sheet));
    // Showing the form polishes the whole widget tree before the header and button are checked.
    w.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.form));
    w.tree->header()->ensurePolished();
    // The example sheet must give buttons a text colour other than the default one.
    QVERIFY(w.button->palette().color(QPalette::ButtonText) != QApplication::palette().color(QPalette::ButtonText));
}

void TestAppearance::skinThatIsAFolder()
{
    // The skin path exists but is a folder, so it must be ignored just like a missing file.
    QVERIFY(QDir(m_dir->path()).mkpath("x/o.cjs"));
    Window w;
    ApplySkin(&w.form);
    QCOMPARE(w.background(), QColor(Qt::white));
    QVERIFY(w.form.styleSheet().isEmpty());
}

void TestAppearance::unusableSkinFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // The explicit length keeps the bytes after the embedded NULs, where a plain C-string
    // constructor would stop.
    QTest::newRow("binary with NULs") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0 QPushButton {}", 24);
    QTest::newRow("not UTF-8") << QByteArray("QPushButton { color: red; } \xff\xfe\xc3\x28");
}

void TestAppearance::unusableSkinFile()
{
    QFETCH(QByteArray, content);
    writeSkin(content);
    Window w;
    // QtTest fails the test if this expected warning is never logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read as text"));
    ApplySkin(&w.form);
    // The file is there, so the colour changes; its content is not used.
    QCOMPARE(w.background(), QApplication::palette().color(QPalette::Button));
    QVERIFY(w.form.styleSheet().isEmpty());
}

QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
