/*
 * Implements the UI seam with Qt's modal dialogs, clipboard and desktop services, translating the
 * classic style numbers and file filters into Qt's forms. installQtUiServices makes one static
 * instance the program's default.
 */
#include "QtUiServices.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {
QString titleOrApp(const QString &title)
{
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

// The classic filter "Desc|pattern|Desc|pattern|" in Qt's "Desc (pattern);;..." form.
QString qtFilter(const QString &classic)
{
    // Splitting "Zip files|*.zip;*.jar|" gives three parts, and pairs are taken only while both
    // halves exist. The trailing empty part is therefore dropped, and the result is "Zip files
    // (*.zip *.jar)".
    const QStringList parts = classic.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const QString pattern = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the pattern from the parentheses of the description.
        if (!desc.contains(QLatin1Char('(')))
            desc += QStringLiteral(" (%1)").arg(pattern);
        out << desc;
    }
    return out.join(QStringLiteral(";;"));
}
} // namespace

int QtUiServices::messageBox(QWidget *parent, const QString &text, int style,
                             const QString &title)
{
    QMessageBox box(parent);
    box.setWindowTitle(titleOrApp(title));
    box.setText(text);
    // The low four bits choose the buttons and the next four the icon. Exclamation (48) with YesNo
    // (4) is 52, which gets Yes, No and a warning icon.
    if ((style & 0x0F) == MsgStyle::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    if ((style & 0xF0) == MsgStyle::Exclamation)
        box.setIcon(QMessageBox::Warning);
    const int r = box.exec();
    if (r == QMessageBox::Yes)
        return MsgAnswer::Yes;
    if (r == QMessageBox::No)
        return MsgAnswer::No;
    // Any result other than Yes or No is reported as Ok.
    return MsgAnswer::Ok;
}

QString QtUiServices::inputBox(QWidget *parent, const QString &prompt,
                               const QString &title, const QString &defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent, titleOrApp(title), prompt,
                                                 QLineEdit::Normal, defaultText, &ok);
    // Cancel and an empty accepted answer both come back as an empty string.
    return ok ? answer : QString();
}

QStringList QtUiServices::openFileNames(QWidget *parent, const QString &title,
                                        const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, title, QString(), qtFilter(filter));
}

QString QtUiServices::saveFileName(QWidget *parent, const QString &title,
                                   const QString &filter)
{
    // No default suffix is set and the overwrite question is switched off:
    // the name is used exactly as chosen.
    return QFileDialog::getSaveFileName(parent, title, QString(), qtFilter(filter),
                                        nullptr, QFileDialog::DontConfirmOverwrite);
}

QString QtUiServices::pickFolder(QWidget *parent, const QString &prompt)
{
    return QFileDialog::getExistingDirectory(parent, prompt);
}

void QtUiServices::setClipboardText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

QString QtUiServices::clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

bool QtUiServices::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

void installQtUiServices()
{
    // A function-local static lives until exit, so the pointer handed to setDefaultUi stays valid;
    // repeated calls install the same instance.
    static QtUiServices real;
    setDefaultUi(&real);
}
