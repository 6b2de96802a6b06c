#pragma once
// The results list of a real window as the find bar and column tests drive
// it: starting the window, listing archives with "Start Listing Contents",
// Ctrl+F, the context menus as a right-click opens them, and the two
// exports through the scripted clipboard and save dialog.

#include "AppPaths.h"
#include "FakeUi.h"
#include "FindBar.h"
#include "Form1.h"
#include "ResultsFinder.h"
#include "ResultsHeader.h"
#include "ZipBuilder.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QtTest>
#include <functional>

namespace resultswindow {

// Where ListView2 stands in the window as designed.
inline const QRect kDesignedList(8, 242, 520, 195);

// Settings of the calling test's own (the columns it turns on never reach
// another test running beside it), its scratch folder below `temp`, and
// the built program's folder, where the unzip32 library lies.
inline void isolate(const QString &settings, const QString &temp)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    qputenv("TEMP", temp.toLocal8Bit());
    setProgramFolderForTesting(QCoreApplication::applicationDirPath());
}

inline void startForm(Form1 &form)
{
    form.Form_Load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

inline void listArchives(Form1 &form, FakeUi &fake, const QStringList &archives)
{
    form.appendArchives(archives);
    QTest::mouseClick(form.PushButton2, Qt::LeftButton);
    QCOMPARE(fake.messageTexts().value(0), QStringLiteral("Done."));
    fake.messages.clear();
}

// The bar Ctrl+F opened with the focus in its field, else null.
inline FindBar *pressCtrlF(Form1 &form)
{
    QTest::keyClick(form.ListView2, Qt::Key_F, Qt::ControlModifier);
    FindBar *bar = form.resultsFinder()->bar();
    return bar && bar->isVisible() && bar->field()->hasFocus() ? bar : nullptr;
}

inline QString countsText(FindBar *bar)
{
    QCoreApplication::processEvents();  // the counts catch up with the list's changes
    return bar->countsLabel()->text();
}

// Opens `menu` through `request` and takes its entry `text`; false when the
// menu did not open or the entry is missing or disabled.
inline bool choose(QMenu *menu, const std::function<void()> &request, const QString &text)
{
    request();
    QAction *action = nullptr;
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            action = a;
    }
    const bool offered = menu->isVisible() && action && action->isEnabled();
    menu->hide();
    if (offered)
        action->trigger();
    return offered;
}

inline bool chooseInResults(Form1 &form, const QString &text)
{
    auto *menu = form.ListView2->findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
    return menu && choose(menu, [&] { emit form.ListView2->customContextMenuRequested({5, 5}); }, text);
}

inline bool chooseColumn(Form1 &form, const QString &text)
{
    QHeaderView *header = form.ListView2->header();
    return choose(form.resultsFinder()->header()->menu(),
                  [&] { emit header->customContextMenuRequested({5, 5}); }, text);
}

inline QString copied(Form1 &form, FakeUi &fake)
{
    QTest::mouseClick(form.PushButton3, Qt::LeftButton);
    return fake.clipboard;
}

inline QByteArray saved(Form1 &form, FakeUi &fake, const QString &path)
{
    fake.saveAnswers << path;
    QTest::mouseClick(form.PushButton6, Qt::LeftButton);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not saved>");
}

// The column 0 texts of the rows the list shows, top to bottom.
inline QStringList shownRows(const Form1 &form)
{
    QStringList rows;
    const QAbstractItemModel *model = form.ListView2->model();
    for (int r = 0; r < model->rowCount(); ++r)
        rows << model->index(r, 0).data().toString();
    return rows;
}

// A stored archive of `files` (name, size); every entry dated 2021-01-01
// 00:00:00 by the zip writer. Empty on failure.
// The window started with these detail columns turned on through the
// header's menu; false when one of them was not offered.
inline bool startWithColumns(Form1 &form, const QStringList &columns)
{
    startForm(form);
    for (const QString &column : columns)
        if (!chooseColumn(form, column))
            return false;
    return true;
}

inline QString makeZip(const QString &path, const QList<QPair<QString, int>> &files)
{
    QVector<RawEntry> entries;
    for (const auto &file : files)
        entries << storedEntry(file.first.toUtf8(), QByteArray(file.second, 'q'));
    return writeFile(path, rawZip(entries)) ? path : QString();
}

inline QStringList crlfLines(const QString &text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QStringList matching(const QStringList &rows, const QString &pattern)
{
    return rows.filter(QRegularExpression(pattern));
}

} // namespace resultswindow
