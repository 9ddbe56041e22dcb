#pragma once

#include "Cancellation.h"

#include <QCoroTask>
#include <chrono>

// Sleeps on a monotonic clock; a cancelled token ends the sleep at once.
// The result is false when the sleep was cut short.
QCoro::Task<bool> cancellableSleep(std::chrono::milliseconds duration, CancellationToken cancel);
