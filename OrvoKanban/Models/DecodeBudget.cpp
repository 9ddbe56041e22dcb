/*
 * Makes large decodes wait until enough bytes are free. take blocks on m_freed and returns a
 * move-only Share, whose destruction or replacement calls giveBack and wakes the waiters. One
 * mutex guards the counters, and a Share keeps a plain pointer, so the budget must outlive its
 * shares.
 */
#include "DecodeBudget.h"

#include <algorithm>
#include <utility>

DecodeBudget::DecodeBudget(qint64 capacity) : m_capacity(std::max<qint64>(1, capacity)) { }

DecodeBudget &DecodeBudget::shared()
{
    static DecodeBudget budget;
    return budget;
}

// The source is left empty, so the bytes are given back once, by the new owner.
DecodeBudget::Share::Share(Share &&other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{
}

DecodeBudget::Share &DecodeBudget::Share::operator=(Share &&other) noexcept
{
    if (this != &other) {
        if (m_budget)
            m_budget->giveBack(m_bytes);
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

DecodeBudget::Share::~Share()
{
    if (m_budget)
        m_budget->giveBack(m_bytes);
}

DecodeBudget::Share DecodeBudget::take(qint64 bytes)
{
    if (bytes < largeDecodeBytes)
        return {};
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    // Capped at the capacity when it is taken, so that a request larger than
    // the whole budget is met once nothing else holds any of it.
    m_freed.wait(lock, [&] { return m_held + std::min(bytes, m_capacity) <= m_capacity || m_held == 0; });
    --m_waiting;
    // Worked out again under the lock, as setCapacity may have run during the wait. The Share
    // records this amount, so giveBack subtracts exactly what was added.
    const qint64 share = std::min(bytes, m_capacity);
    m_held += share;
    ++m_shares;
    m_most = std::max(m_most, m_shares);
    return { this, share };
}

void DecodeBudget::giveBack(qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    m_held -= bytes;
    --m_shares;
    // Wakes every waiter because they need different amounts; a single one woken might still not
    // fit.
    m_freed.notify_all();
}

qint64 DecodeBudget::capacity() const
{
    const std::lock_guard lock(m_mutex);
    return m_capacity;
}

void DecodeBudget::setCapacity(qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    // After a cut, m_held may exceed the capacity; new large decodes then wait until enough is
    // given back.
    m_capacity = std::max<qint64>(1, bytes);
    m_freed.notify_all();
}

qint64 DecodeBudget::bytesHeld() const
{
    const std::lock_guard lock(m_mutex);
    return m_held;
}

int DecodeBudget::sharesHeld() const
{
    const std::lock_guard lock(m_mutex);
    return m_shares;
}

int DecodeBudget::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

int DecodeBudget::mostSharesAtOnce() const
{
    const std::lock_guard lock(m_mutex);
    return m_most;
}

void DecodeBudget::resetMost()
{
    const std::lock_guard lock(m_mutex);
    // Restarts from the shares still held, not from zero.
    m_most = m_shares;
}
