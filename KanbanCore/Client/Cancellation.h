#pragma once

#include <QObject>
#include <memory>

class CancellationState : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] bool isCancelled() const { return m_cancelled; }
    void cancel()
    {
        if (m_cancelled)
            return;
        m_cancelled = true;
        Q_EMIT cancelled();
    }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A view's hold on the work it started: cancelling aborts the request or sleep
// waiting under the token. A default token is never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    [[nodiscard]] bool isCancelled() const { return m_state && m_state->isCancelled(); }
    // Emits cancelled(); null for a token that can never be cancelled.
    [[nodiscard]] CancellationState *state() const { return m_state.get(); }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<CancellationState> state) : m_state(std::move(state)) { }

    std::shared_ptr<CancellationState> m_state;
};

// Thrown between two waits by work that was cancelled or whose result nobody
// wants any more (a newer load superseded it): whoever reports the work's
// failures reports nothing for it. Deliberately no DisplayableError.
struct QuietStop { };

class CancellationSource {
public:
    CancellationSource() : m_state(std::make_shared<CancellationState>()) { }

    [[nodiscard]] CancellationToken token() const { return CancellationToken(m_state); }
    void cancel() { m_state->cancel(); }
    [[nodiscard]] bool isCancelled() const { return m_state->isCancelled(); }

private:
    std::shared_ptr<CancellationState> m_state;
};
