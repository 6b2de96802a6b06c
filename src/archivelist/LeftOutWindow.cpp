/*
 * A non-modal dialog with one read-only, wrapped plain-text view above a Close button. setAccounts
 * replaces the whole text, and accounts reads it back.
 */
#include "LeftOutWindow.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

LeftOutWindow::LeftOutWindow(QWidget *parent) : QDialog(parent), m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("LeftOutWindow"));
    setWindowTitle(QStringLiteral("What Was Left Out"));
    // Non-modal, so the program's other windows stay usable while this one is open.
    setModal(false);
    resize(640, 360);

    m_text->setObjectName(QStringLiteral("LeftOutText"));
    m_text->setReadOnly(true);
    // Read-only, yet selectable with mouse and keyboard so it can be copied.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the rejected role, so it closes the window. If the owner has set WA_DeleteOnClose,
    // closing also deletes it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(buttons);
}

void LeftOutWindow::setAccounts(const QString &text) { m_text->setPlainText(text); }

QString LeftOutWindow::accounts() const { return m_text->toPlainText(); }
