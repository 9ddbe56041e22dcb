#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

class BoardHighlight;
Q_MOC_INCLUDE("Models/BoardHighlight.h")

// Tells assistive technology where the board's highlight is. The board list
// keeps the keyboard focus while the highlight moves from card to card, so a
// screen reader would hear of the list only: the highlighted card is handed
// the accessible focus instead (the focus events AT-SPI clients follow), each
// time the highlight moves and each time the list gets the keys back. Nothing
// is done while no assistive technology listens.
class HighlightAnnouncer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The item that holds the keys while the highlight moves, with the cards inside.
    Q_PROPERTY(QQuickItem *board READ board WRITE setBoard NOTIFY boardChanged)
    Q_PROPERTY(BoardHighlight *highlight READ highlight WRITE setHighlight NOTIFY highlightChanged)

public:
    using QObject::QObject;
    ~HighlightAnnouncer() override;

    [[nodiscard]] QQuickItem *board() const { return m_board; }
    void setBoard(QQuickItem *board);
    [[nodiscard]] BoardHighlight *highlight() const { return m_model; }
    void setHighlight(BoardHighlight *highlight);

    // The shown card of the ticket under `within`: an item with that
    // "ticketID" property. Only the cards a list has made are looked at.
    [[nodiscard]] static QQuickItem *cardOf(QQuickItem *within, qint64 ticketID);

Q_SIGNALS:
    void boardChanged();
    void highlightChanged();

private:
    void followWindow();
    void schedule();
    void announce();

    QPointer<QQuickItem> m_board;
    QPointer<BoardHighlight> m_model;
    QMetaObject::Connection m_highlight;
    QMetaObject::Connection m_focus;
    bool m_scheduled = false;
};
