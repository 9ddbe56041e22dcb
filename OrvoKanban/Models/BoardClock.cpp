#include "BoardClock.h"

#include <utility>

namespace {

constexpr std::chrono::milliseconds longestWait = std::chrono::hours(1);
// Past midnight by a little, so that a timer a little early still sees the new day.
constexpr std::chrono::milliseconds pastMidnight = std::chrono::seconds(1);

} // namespace

BoardClock::BoardClock(QObject *parent) : BoardClock([] { return QDateTime::currentDateTime(); }, parent) { }

BoardClock::BoardClock(Now now, QObject *parent) : QObject(parent), m_now(std::move(now))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &BoardClock::look);
    m_lastSeen = m_now();
    m_today = m_lastSeen.date();
    m_zone = m_lastSeen.timeZone();
    m_timer.start(untilNextLook());
}

void BoardClock::setNow(Now now)
{
    m_now = std::move(now);
    look();
}

std::chrono::milliseconds BoardClock::untilNextLook() const
{
    // The day's first moment: midnight, or later where a change of offset skips it.
    const QDateTime midnight = m_lastSeen.date().addDays(1).startOfDay(m_lastSeen.timeZone());
    const std::chrono::milliseconds toMidnight(m_lastSeen.msecsTo(midnight));
    if (toMidnight.count() <= 0)
        return pastMidnight;
    return std::min(toMidnight + pastMidnight, longestWait);
}

void BoardClock::look()
{
    m_lastSeen = m_now();
    const QDate today = m_lastSeen.date();
    const QTimeZone zone = m_lastSeen.timeZone();
    m_timer.start(untilNextLook());
    if (today == m_today && zone == m_zone)
        return;
    m_today = today;
    m_zone = zone;
    Q_EMIT dayChanged();
}
