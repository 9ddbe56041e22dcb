#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QStringView>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

// The calendar days a ticket's due date and last change fall on, where the
// user is. The service sends them as ISO 8601 text: a date alone, or a date
// and time with or without a zone. A date alone, or a time without a zone, is
// that calendar day as written; a time with a zone is the day of that moment
// in the user's zone.
class TicketDays {
    Q_GADGET

public:
    // What a card says of its due date.
    enum Due : int {
        None, // no due date
        Unreadable, // shown as sent, never overdue
        Overdue,
        Today,
        Tomorrow,
        InTwoDays,
        Later, // shown as sent
    };
    Q_ENUM(Due)

    explicit TicketDays(QTimeZone zone);

    [[nodiscard]] const QTimeZone &zone() const { return m_zone; }
    // The day of the text; invalid when it is no ISO 8601 date or date-time.
    [[nodiscard]] QDate dayOf(QStringView text);

    [[nodiscard]] static Due due(QDate day, bool present, QDate today);
    // Whole days since the day of the last change; -1 without one, or for a
    // change after today (a clock ahead of ours).
    [[nodiscard]] static int daysUnchanged(QDate changed, QDate today);

private:
    // The zone's offset at a moment. Kept as the spans between the zone's
    // changes of offset that the dates fell in, so that a board's dates cost
    // a look-up each, not a reading of the zone's rules.
    [[nodiscard]] int offsetAt(qint64 msecsSinceEpoch);

    struct Span {
        qint64 from; // the first moment with this offset
        qint64 to; // the first moment after it with another
        int offset;
    };
    QTimeZone m_zone;
    QList<Span> m_spans; // in order, none overlapping
    qsizetype m_lastSpan = -1;
};

// Makes the cases reachable from QML as TicketDays.Overdue and so on.
namespace TicketDaysForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(TicketDays)
QML_NAMED_ELEMENT(TicketDays)
} // namespace TicketDaysForeign
