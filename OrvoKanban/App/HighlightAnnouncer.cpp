#include "HighlightAnnouncer.h"

#include "Models/BoardHighlight.h"

#include <QAccessible>
#include <QQuickWindow>

HighlightAnnouncer::~HighlightAnnouncer() = default;

void HighlightAnnouncer::setBoard(QQuickItem *board)
{
    if (m_board == board)
        return;
    if (m_board)
        disconnect(m_board, nullptr, this, nullptr);
    m_board = board;
    if (m_board)
        connect(m_board, &QQuickItem::windowChanged, this, &HighlightAnnouncer::followWindow);
    followWindow();
    Q_EMIT boardChanged();
}

void HighlightAnnouncer::setHighlight(BoardHighlight *highlight)
{
    if (m_model == highlight)
        return;
    disconnect(m_highlight);
    m_model = highlight;
    if (m_model)
        m_highlight = connect(
            m_model, &BoardHighlight::highlightedTicketIDChanged, this, &HighlightAnnouncer::schedule);
    Q_EMIT highlightChanged();
}

void HighlightAnnouncer::followWindow()
{
    disconnect(m_focus);
    QQuickWindow *window = m_board ? m_board->window() : nullptr;
    // The list getting the keys back (the window activated, a dialog or the
    // ticket window closed, Tab): the screen reader hears of the list, then of
    // its highlighted card.
    if (window)
        m_focus = connect(window, &QQuickWindow::activeFocusItemChanged, this, &HighlightAnnouncer::schedule);
}

void HighlightAnnouncer::schedule()
{
    if (m_scheduled || !QAccessible::isActive())
        return;
    // After the views have followed the highlight: the card may only now be
    // made, or scrolled into its list.
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &HighlightAnnouncer::announce, Qt::QueuedConnection);
}

void HighlightAnnouncer::announce()
{
    m_scheduled = false;
    if (!m_board || !m_model || !QAccessible::isActive())
        return;
    QQuickWindow *window = m_board->window();
    if (!window || !window->isActive() || window->activeFocusItem() != m_board)
        return;
    const std::optional<qint64> id = m_model->highlightedTicketID();
    if (!id)
        return;
    QQuickItem *card = cardOf(m_board, *id);
    if (!card)
        return;
    QAccessibleEvent event(card, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

QQuickItem *HighlightAnnouncer::cardOf(QQuickItem *within, qint64 ticketID)
{
    if (!within || !within->isVisible())
        return nullptr;
    const QVariant id = within->property("ticketID");
    if (id.isValid())
        return id.toLongLong() == ticketID && !id.isNull() ? within : nullptr;
    const QList<QQuickItem *> children = within->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *card = cardOf(child, ticketID))
            return card;
    }
    return nullptr;
}
