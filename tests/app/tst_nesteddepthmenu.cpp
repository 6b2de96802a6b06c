// "List Inside Archives Within Archives" in the archive list's context menu,
// through the real window: off by default, the depth chosen lists the files
// of an inner archive from the next run, and the choice is remembered.

#include "ArchiveMarks.h"
#include "NestedDepthMenu.h"
#include "ResultsModel.h"
#include "ResultsWindow.h"

#include <QTemporaryDir>

using namespace resultswindow;

namespace {

// Opens the archive list's menu and takes `text` from the submenu; false
// when that was not offered.
bool chooseDepth(Form1 &form, const QString &text)
{
    QMenu *menu = form.archiveMarks()->menu();
    emit form.ListView1->customContextMenuRequested({5, 5});
    QMenu *depths = form.nestedDepthMenu()->menu();
    QAction *chosen = nullptr;
    for (QAction *a : depths->actions()) {
        if (a->text() == text)
            chosen = a;
    }
    const bool offered = menu->isVisible() && depths->menuAction()->isEnabled() && chosen;
    menu->hide();
    if (offered)
        chosen->trigger();
    return offered;
}

QString checkedDepth(Form1 &form)
{
    emit form.ListView1->customContextMenuRequested({5, 5});
    QString text;
    for (QAction *a : form.nestedDepthMenu()->menu()->actions()) {
        if (a->isChecked())
            text += a->text();
    }
    form.archiveMarks()->menu()->hide();
    return text;
}

} // namespace

class TestNestedDepthMenu : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-nestmenu-XXXXXX")};
    QTemporaryDir m_zips;
    QTemporaryDir m_settings;
    QString m_outer;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid() && m_zips.isValid() && m_settings.isValid());
        isolate(m_settings.path(), m_temp.path());
        // A zip in a jar in a zip, each stored.
        const QByteArray deepest = rawZip({storedEntry("deep.txt", "deep")});
        const QByteArray jar = rawZip({storedEntry("a/b.txt", "bee"), storedEntry("c.zip", deepest)});
        m_outer = m_zips.filePath(QStringLiteral("outer.zip"));
        QVERIFY(writeFile(m_outer, rawZip({storedEntry("lib/inner.jar", jar), storedEntry("x.txt", "x")})));
    }

    void depthChosenListsInsideFromTheNextRun_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("inner");  // the rows' paths inside outer.zip
        QTest::newRow("off") << QStringLiteral("Off") << QStringList{"x.txt", "lib/inner.jar"};
        QTest::newRow("one level")
            << QStringLiteral("1")
            << QStringList{"x.txt", "lib/inner.jar", "lib/inner.jar!/c.zip", "lib/inner.jar!/a/b.txt"};
        QTest::newRow("two levels") << QStringLiteral("2")
                                    << QStringList{"x.txt", "lib/inner.jar", "lib/inner.jar!/c.zip",
                                                   "lib/inner.jar!/a/b.txt", "lib/inner.jar!/c.zip!/deep.txt"};
    }

    void depthChosenListsInsideFromTheNextRun()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, inner);
        QSettings(QStringLiteral("Vantorel"), QStringLiteral("Quillfern")).remove(QStringLiteral("NestedDepth"));

        FakeUi fake;
        Form1 form;
        startForm(form);
        QCOMPARE(checkedDepth(form), QStringLiteral("Off"));
        QVERIFY(chooseDepth(form, choice));
        QCOMPARE(checkedDepth(form), choice);
        listArchives(form, fake, {m_outer});
        QStringList expected;
        for (const QString &path : inner)
            expected << m_outer + QLatin1Char('/') + path;
        QStringList rows = form.results()->rowTexts();
        rows.sort();
        expected.sort();
        QCOMPARE(rows, expected);

        // Remembered for the next window.
        Form1 next;
        next.Form_Load();
        QCOMPARE(checkedDepth(next), choice);
    }
};

QTEST_MAIN(TestNestedDepthMenu)
#include "tst_nesteddepthmenu.moc"
