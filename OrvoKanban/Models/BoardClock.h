#pragma once

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimeZone>
#include <QTimer>
#include <chrono>
#include <functional>

// Today, where the user is, for what the cards say of their dates: it tells
// when the day changes, so that "due tomorrow" becomes "due today" at local
// midnight without a reload. The time comes from `now`, the system's clock
// unless a test gives its own (in the zone the test wants).
class BoardClock : public QObject {
    Q_OBJECT

public:
    using Now = std::function<QDateTime()>;

    explicit BoardClock(QObject *parent = nullptr);
    explicit BoardClock(Now now, QObject *parent = nullptr);

    [[nodiscard]] QDate today() const { return m_today; }
    [[nodiscard]] const QTimeZone &zone() const { return m_zone; }
    // Takes another source of the time, and reads it at once.
    void setNow(Now now);
    // How long the clock waits before it looks again: to just past the next
    // midnight, and no more than an hour, so that a clock set by hand or a
    // machine woken from sleep is caught up with soon.
    [[nodiscard]] std::chrono::milliseconds untilNextLook() const;

public Q_SLOTS:
    // Reads the time; tells when the day or the zone changed.
    void look();

Q_SIGNALS:
    void dayChanged();

private:
    Now m_now;
    QDateTime m_lastSeen;
    QDate m_today;
    QTimeZone m_zone;
    QTimer m_timer;
};
