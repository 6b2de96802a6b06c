/*
 * A framed bar holding a search field and a counts label. The frame hands focus to the field and
 * re-emits the field's text changes as textChanged. An event filter on the field claims Escape,
 * unless runUnderWay reports a run under way, and emits closeRequested on the key press.
 */
#include "FindBar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindBar::FindBar(QWidget *parent, std::function<bool()> runUnderWay)
    : QFrame(parent), m_field(new QLineEdit(this)), m_counts(new QLabel(this)),
      m_runUnderWay(std::move(runUnderWay))
{
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    m_field->setObjectName(QStringLiteral("FindField"));
    m_field->setPlaceholderText(QStringLiteral("Find in the results (* and ? as wildcards)"));
    m_field->setClearButtonEnabled(true);
    m_counts->setObjectName(QStringLiteral("FindCounts"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 4, 1);
    layout->setSpacing(6);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_counts);
    setFocusProxy(m_field);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &FindBar::textChanged);
}

void FindBar::setCountsText(const QString &text)
{
    // Only a different text is set, so repeated calls with the same counts leave the label
    // untouched.
    if (m_counts->text() != text)
        m_counts->setText(text);
}

bool FindBar::eventFilter(QObject *watched, QEvent *event)
{
    const bool escape = watched == m_field
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    // Any other event, and Escape while a run is under way, is left to the normal handling, so
    // Escape can reach other handlers then.
    if (!escape || (m_runUnderWay && m_runUnderWay()))
        return QFrame::eventFilter(watched, event);
    // Claimed before any window shortcut can take it, then acted on.
    event->accept();
    // Both ShortcutOverride and KeyPress are claimed, but only the press asks to close, so one
    // Escape emits closeRequested once.
    if (event->type() == QEvent::KeyPress)
        emit closeRequested();
    return true;
}
