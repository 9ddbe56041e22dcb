#include "CancellableSleep.h"

#include <QCoroSignal>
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
        QObject::connect(state, &CancellationState::cancelled, timer.get(), [t = timer.get()] { t->start(0); });
    timer->start(duration);
    co_await qCoro(timer.get(), &QTimer::timeout);
    co_return !cancel.isCancelled();
}
