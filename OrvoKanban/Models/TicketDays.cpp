/*
 * Turns ISO 8601 text into the calendar day it falls on in one time zone, and classifies days
 * relative to today. dayOf reads from left to right with a cursor that digits and take advance,
 * and any part that does not fit yields an invalid date. Only text with a zone is converted,
 * through offsetAt, which keeps the spans of constant offset it has met in a sorted list. Lookups
 * change that list without a lock, so one instance must not be used by two threads at once.
 */
#include "TicketDays.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace {

constexpr qint64 msecsPerDay = 86'400'000;
constexpr qint64 unixEpochJulianDay = 2'440'588;

// Reads `count` digits at `at`, moving past them; -1 when they are not all there.
int digits(QStringView text, qsizetype &at, int count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        // Compared with ASCII digits directly, since QChar::isDigit would also accept the digits
        // of other scripts.
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    // The cursor moves only once the whole group is read, so a failure leaves it where it was.
    at += count;
    return value;
}

bool take(QStringView text, qsizetype &at, char16_t c)
{
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division rounds towards zero, which would put moments before 1970 on the day after: -1 /
    // 86400000 is 0, while the floor is -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

TicketDays::TicketDays(QTimeZone zone) : m_zone(std::move(zone)) { }

QDate TicketDays::dayOf(QStringView text)
{
    text = text.trimmed();
    qsizetype at = 0;
    const int year = digits(text, at, 4);
    if (year < 0 || !take(text, at, u'-'))
        return {};
    const int month = digits(text, at, 2);
    if (month < 0 || !take(text, at, u'-'))
        return {};
    const int day = digits(text, at, 2);
    const QDate date(year, month, day);
    if (day < 0 || !date.isValid())
        return {};
    if (at == text.size())
        return date;

    if (!take(text, at, u'T') && !take(text, at, u't') && !take(text, at, u' '))
        return {};
    const int hour = digits(text, at, 2);
    if (hour < 0 || hour > 23 || !take(text, at, u':'))
        return {};
    const int minute = digits(text, at, 2);
    if (minute < 0 || minute > 59)
        return {};
    int second = 0;
    if (take(text, at, u':')) {
        second = digits(text, at, 2);
        if (second < 0 || second > 60) // 60: a leap second
            return {};
        // The fraction needs at least one digit but its value is dropped: offsets are whole
        // seconds, so it cannot carry the moment into another day.
        if (take(text, at, u'.') || take(text, at, u',')) {
            const qsizetype first = at;
            while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
                ++at;
            if (at == first)
                return {};
        }
    }
    if (at == text.size())
        return date; // a local time as written: its own day

    int offsetSeconds = 0;
    if (take(text, at, u'Z') || take(text, at, u'z')) {
        offsetSeconds = 0;
    } else {
        // Reading at the cursor is within bounds, as the end of the text was ruled out above.
        // U+2212 is the typographic minus sign.
        const char16_t sign = text[at].unicode();
        if (sign != u'+' && sign != u'-' && sign != u'\u2212')
            return {};
        ++at;
        const int offsetHours = digits(text, at, 2);
        if (offsetHours < 0 || offsetHours > 23)
            return {};
        int offsetMinutes = 0;
        // The minutes may follow a colon, follow directly or be absent: +02:00, +0200 and +02 are
        // all read, but +02: is rejected because the digits are missing.
        if (at < text.size()) {
            take(text, at, u':');
            offsetMinutes = digits(text, at, 2);
            if (offsetMinutes < 0 || offsetMinutes > 59)
                return {};
        }
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (sign == u'+' ? 1 : -1);
    }
    if (at != text.size())
        return {};

    // Subtracting the written offset gives UTC. A leap second counts as second 59, so 23:59:60
    // stays on its own day. Example: 2024-03-01T23:30Z in a zone one hour ahead becomes 00:30
    // local time, and the result is 2 March.
    const qint64 moment = (date.toJulianDay() - unixEpochJulianDay) * msecsPerDay
        + (hour * 3600 + minute * 60 + qMin(second, 59) - offsetSeconds) * qint64(1000);
    const qint64 local = moment + qint64(offsetAt(moment)) * 1000;
    return QDate::fromJulianDay(floorDiv(local, msecsPerDay) + unixEpochJulianDay);
}

int TicketDays::offsetAt(qint64 msecsSinceEpoch)
{
    const auto holds = [msecsSinceEpoch](const Span &span) {
        return span.from <= msecsSinceEpoch && msecsSinceEpoch < span.to;
    };
    // Tries the span of the previous lookup first, which saves the search when neighbouring dates
    // share an offset.
    if (m_lastSpan >= 0 && holds(m_spans.at(m_lastSpan)))
        return m_spans.at(m_lastSpan).offset;
    // Finds the first span that starts after the moment. As spans do not overlap, only the one
    // before it can hold the moment.
    const auto after = std::upper_bound(m_spans.cbegin(), m_spans.cend(), msecsSinceEpoch,
        [](qint64 at, const Span &span) { return at < span.from; });
    if (after != m_spans.cbegin() && holds(*(after - 1))) {
        m_lastSpan = after - 1 - m_spans.cbegin();
        return m_spans.at(m_lastSpan).offset;
    }

    // Starts as a span without bounds, so a zone that has no transitions is covered by a single
    // entry.
    const QDateTime moment = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone::utc());
    Span span { std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
        m_zone.offsetFromUtc(moment) };
    // previousTransition looks strictly before its argument; the added millisecond lets a change
    // at the moment itself start the span. An invalid result means no change on that side, and
    // that bound stays open.
    if (m_zone.hasTransitions()) {
        // The last change at or before the moment, and the first after it.
        const QTimeZone::OffsetData previous = m_zone.previousTransition(moment.addMSecs(1));
        const QTimeZone::OffsetData next = m_zone.nextTransition(moment);
        if (previous.atUtc.isValid())
            span.from = previous.atUtc.toMSecsSinceEpoch();
        if (next.atUtc.isValid())
            span.to = next.atUtc.toMSecsSinceEpoch();
        if (!(span.from <= msecsSinceEpoch && msecsSinceEpoch < span.to))
            return span.offset; // rules the zone cannot state in spans: not kept
    }
    // Dates spread over millennia make a span each: a bound on what is kept.
    if (m_spans.size() >= 4096)
        m_spans.clear();
    const auto at = std::upper_bound(m_spans.begin(), m_spans.end(), span.from,
        [](qint64 from, const Span &other) { return from < other.from; });
    // The position is taken before the insertion, which may invalidate the iterator. It also
    // replaces an index left stale when the list was cleared.
    m_lastSpan = at - m_spans.begin();
    m_spans.insert(at, span);
    return span.offset;
}

TicketDays::Due TicketDays::due(QDate day, bool present, QDate today)
{
    if (!present)
        return None;
    if (!day.isValid() || !today.isValid())
        return Unreadable;
    // Positive when the day lies ahead: with today 10 May, 12 May gives 2 and 9 May gives -1,
    // which is overdue.
    const qint64 days = today.daysTo(day);
    if (days < 0)
        return Overdue;
    switch (days) {
    case 0:
        return Today;
    case 1:
        return Tomorrow;
    case 2:
        return InTwoDays;
    default:
        return Later;
    }
}

int TicketDays::daysUnchanged(QDate changed, QDate today)
{
    if (!changed.isValid() || !today.isValid())
        return -1;
    const qint64 days = changed.daysTo(today);
    // Capped before the cast, as QDate spans more days than an int can count.
    return days < 0 ? -1 : int(qMin<qint64>(days, std::numeric_limits<int>::max()));
}
