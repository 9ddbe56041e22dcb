#include "CancellableSleep.h"

#include <QCoroTimer>
#include <QTimer>
#include <memory>

QCoro::Task<bool> cancellableSleep(std::chrono::milliseconds duration, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    if (CancellationState *state = cancel.state())
        QObject::connect(
            state, &CancellationState::cancelled, timer.get(), [t = timer.get()] { t->start(0); });
    timer->start(duration);
    // The timer's own awaiter: awaiting the timeout signal itself would copy
    // its private tag argument from a null pointer.
    co_await qCoro(timer.get()).waitForTimeout();
    co_return !cancel.isCancelled();
}
