#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <mutex>

// Bytes that large image decodes may hold at once, shared by every decode of
// the process. A decode takes its share before it starts and gives it back
// when it ends, waiting (on its worker thread) while the budget is spent; one
// that needs more than the whole budget waits until it has all of it, and so
// runs alone. Decodes below largeDecodeBytes never wait. Thread-safe.
class DecodeBudget {
public:
    static constexpr qint64 defaultCapacity = 268435456; // 256 MiB
    static constexpr qint64 largeDecodeBytes = 16777216; // 16 MiB

    explicit DecodeBudget(qint64 capacity = defaultCapacity);
    DecodeBudget(const DecodeBudget &) = delete;
    DecodeBudget &operator=(const DecodeBudget &) = delete;

    // The one the decoder uses.
    [[nodiscard]] static DecodeBudget &shared();

    // What a decode holds while it runs; gives its bytes back when destroyed.
    class Share {
    public:
        Share() = default;
        Share(Share &&other) noexcept;
        Share &operator=(Share &&other) noexcept;
        ~Share();

    private:
        friend class DecodeBudget;
        Share(DecodeBudget *budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) { }
        DecodeBudget *m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // Blocks until the bytes (at most the whole budget) are free; a small
    // decode gets an empty share at once.
    [[nodiscard]] Share take(qint64 bytes);

    [[nodiscard]] qint64 capacity() const;
    // For tests and tuning; shares already taken keep their bytes.
    void setCapacity(qint64 bytes);
    // What the budget has seen: bytes and shares held now, decodes waiting, and
    // the most shares held at once since the last resetMost().
    [[nodiscard]] qint64 bytesHeld() const;
    [[nodiscard]] int sharesHeld() const;
    [[nodiscard]] int waiting() const;
    [[nodiscard]] int mostSharesAtOnce() const;
    void resetMost();

private:
    void giveBack(qint64 bytes);

    // The standard types, not Qt's: ThreadSanitizer sees their waits through
    // pthreads, while QWaitCondition's unlock inside Qt is hidden from it.
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_capacity;
    qint64 m_held = 0;
    int m_shares = 0;
    int m_waiting = 0;
    int m_most = 0;
};
