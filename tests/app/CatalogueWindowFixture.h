#pragma once
// What the tests of the catalogue through the real window share: a scratch
// folder and a catalogue file of their own, two small archives, a run of
// the window, what the catalogue holds, and "Find in All Listings..."
// opened as the user opens it.

#include "AppPaths.h"
#include "ArchiveMarks.h"
#include "Catalogue.h"
#include "CatalogueRecording.h"
#include "CatalogueSearch.h"
#include "FakeUi.h"
#include "FindAllWindow.h"
#include "FindText.h"
#include "Form1.h"
#include "ResultsModel.h"
#include "TickActions.h"
#include "ZipBuilder.h"

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

struct CatalogueWindowFixture {
    QTemporaryDir m_scratch{QStringLiteral("/dev/shm/qf-catwin-XXXXXX")};
    QTemporaryDir m_dir;
    QString m_alpha, m_beta;

    QString catalogue() const { return m_dir.filePath(QStringLiteral("data/catalogue.sqlite")); }

    static QString makeZip(const QString &path, const QStringList &names)
    {
        QVector<BuiltEntry> entries;
        for (const QString &name : names)
            entries.append(BuiltEntry{name.toUtf8(), "content of " + name.toUtf8()});
        return writeZip(path, entries) ? path : QString();
    }

    // A run of the window over `archives`; its results list's rows.
    static QStringList listed(Form1 &form, const QStringList &archives)
    {
        form.archives()->clear();
        form.appendArchives(archives);
        QTest::mouseClick(form.PushButton2, Qt::LeftButton);
        return form.results()->rowTexts();
    }

    // What the catalogue file holds, through its own search.
    QStringList recorded(const QString &text = QStringLiteral("*"))
    {
        Catalogue c;
        QString problem;
        QStringList rows;
        if (!c.open(catalogue(), Catalogue::Mode::Search, problem))
            return {problem};
        c.find(FindText(text), [&](const Catalogue::Found &f) { rows << f.row(); }, problem);
        return rows;
    }

    static QStringList fileColumn(const CatalogueSearch *rows)
    {
        QStringList texts;
        for (int i = 0; i < rows->rowCount(); ++i)
            texts << rows->index(i, CatalogueSearch::FileColumn).data().toString();
        return texts;
    }

    static QString firstCell(const QString &line) { return line.section(QLatin1Char('\t'), 0, 0).trimmed(); }

    static FindAllWindow *openFindAll(Form1 &form)
    {
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        return form.findAllWindow();
    }

    // The window shown, its boxes scripted; "Find in All Listings..." is
    // opened after a run over some archives.
    struct ShownForm {
        FakeUi fake;
        Form1 form;
        ShownForm()
        {
            form.Form_Load();
            form.show();
        }
        FindAllWindow *findAllAfterListing(const QStringList &archives)
        {
            listed(form, archives);
            return openFindAll(form);
        }
    };

    // Once per test program: false when something could not be set up.
    bool setUp()
    {
        if (!m_scratch.isValid() || !m_dir.isValid())
            return false;
        QStandardPaths::setTestModeEnabled(true);
        qputenv("TEMP", m_scratch.path().toLocal8Bit());
        setProgramFolderForTesting(QCoreApplication::applicationDirPath());
        setCatalogueFileForTesting(catalogue());
        m_alpha = makeZip(m_dir.filePath(QStringLiteral("alpha.zip")),
                          {"readme.txt", "docs/Report.txt", "docs/notes.md"});
        m_beta = makeZip(m_dir.filePath(QStringLiteral("beta.zip")), {"photo.jpg", "docs/report.pdf"});
        return !m_alpha.isEmpty() && !m_beta.isEmpty();
    }

    // Before every test.
    void reset()
    {
        QDir(m_dir.filePath(QStringLiteral("data"))).removeRecursively();
        // The user's choice from an earlier test does not carry over.
        CatalogueRecording(&catalogueFile, nullptr).setReuse(false);
    }
};
