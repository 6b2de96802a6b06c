// "Names Encoding" in the archive list's context menu, through the real
// window: the choice belongs to the selected archive row, shows as checked,
// and the next "Start Listing Contents" reads that archive's names with it.

#include "ArchiveMarks.h"
#include "NamesEncodingMenu.h"
#include "ResultsModel.h"
#include "ResultsWindow.h"

#include <QTemporaryDir>

using namespace resultswindow;

namespace {

const QString kGreek = QStringLiteral("Έγγραφα/Αναφορά.docx");
const QString kRussian = QStringLiteral("Документы/Отчёт за 2023 год.docx");
// The Russian name as CP437 reads it.
const QString kRussianInCp437 = QStringLiteral("ä«¬π¼Ñ¡Γδ/ÄΓτ±Γ ºá 2023 ú«ñ.docx");

// Opens the archive list's menu on `row` and takes `text` from its "Names
// Encoding"; false when that was not offered.
bool chooseEncoding(Form1 &form, int row, const QString &text)
{
    form.ListView1->setCurrentIndex(form.archives()->index(row, 0));
    QMenu *menu = form.archiveMarks()->menu();
    emit form.ListView1->customContextMenuRequested({5, 5});
    QMenu *encodings = form.namesEncodingMenu()->menu();
    QAction *chosen = nullptr;
    for (QAction *a : encodings->actions()) {
        if (a->text() == text)
            chosen = a;
    }
    const bool offered = menu->isVisible() && encodings->menuAction()->isEnabled() && chosen;
    menu->hide();
    if (offered)
        chosen->trigger();
    return offered;
}

// The entry shown checked for `row`.
QString checkedEncoding(Form1 &form, int row)
{
    form.ListView1->setCurrentIndex(form.archives()->index(row, 0));
    emit form.ListView1->customContextMenuRequested({5, 5});
    QString text;
    for (QAction *a : form.namesEncodingMenu()->menu()->actions()) {
        if (a->isChecked())
            text += a->text();
    }
    form.archiveMarks()->menu()->hide();
    return text;
}

} // namespace

class TestNamesEncodingMenu : public QObject {
    Q_OBJECT
    QTemporaryDir m_temp{QStringLiteral("/dev/shm/qf-names-XXXXXX")};
    QTemporaryDir m_zips;
    QTemporaryDir m_settings;
    QString m_greek, m_russian;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid() && m_zips.isValid() && m_settings.isValid());
        isolate(m_settings.path(), m_temp.path());
        // No language to go by: only the detector and the user's choice.
        qputenv("LC_ALL", "C.UTF-8");
        m_greek = m_zips.filePath(QStringLiteral("greek.zip"));
        m_russian = m_zips.filePath(QStringLiteral("russian.zip"));
        QVERIFY(writeFile(m_greek, legacyNamesZip({kGreek}, "CP737")));
        QVERIFY(writeFile(m_russian, legacyNamesZip({kRussian}, "CP866")));
    }

    void choiceAppliesToItsRowFromTheNextRun_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("choices");  // in turn, on that row
        QTest::addColumn<QString>("inner");        // that row's result after the next run
        QTest::newRow("greek chosen") << 0 << QStringList{"Greek (CP737)"} << kGreek;
        QTest::newRow("chosen over the detector") << 1 << QStringList{"Western (CP437)"} << kRussianInCp437;
        QTest::newRow("back to automatic") << 1 << QStringList{"Western (CP437)", "Automatic"} << kRussian;
    }

    void choiceAppliesToItsRowFromTheNextRun()
    {
        QFETCH(int, row);
        QFETCH(QStringList, choices);
        QFETCH(QString, inner);

        FakeUi fake;
        Form1 form;
        startForm(form);
        const QStringList archives = {m_greek, m_russian};
        listArchives(form, fake, archives);
        const QStringList before = form.results()->rowTexts();
        QCOMPARE(checkedEncoding(form, row), QStringLiteral("Automatic"));

        for (const QString &choice : choices)
            QVERIFY2(chooseEncoding(form, row, choice), qPrintable(choice));
        QCOMPARE(checkedEncoding(form, row), choices.last());
        QCOMPARE(checkedEncoding(form, 1 - row), QStringLiteral("Automatic"));
        QCOMPARE(form.results()->rowTexts(), before);  // nothing until the next run

        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        QCOMPARE(fake.messageTexts().value(0), QStringLiteral("Done."));
        const QStringList rows = form.results()->rowTexts();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(row), archives.at(row) + QLatin1Char('/') + inner);
        QCOMPARE(rows.at(1 - row), before.at(1 - row));
    }

    void nothingToChooseForWithoutASelection()
    {
        FakeUi fake;
        Form1 form;
        startForm(form);
        form.appendArchives({m_greek});
        emit form.ListView1->customContextMenuRequested({5, 5});
        QVERIFY(form.archiveMarks()->menu()->isVisible());
        QVERIFY(!form.namesEncodingMenu()->menu()->menuAction()->isEnabled());
        form.archiveMarks()->menu()->hide();
    }
};

QTEST_MAIN(TestNamesEncodingMenu)
#include "tst_namesencodingmenu.moc"
