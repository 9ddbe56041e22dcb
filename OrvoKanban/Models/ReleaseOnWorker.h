#pragma once

#include "Files/SerialQueue.h"

#include <utility>

// The last reference to a replaced board goes on a worker: freeing 20,000
// tickets and their texts is a few milliseconds the GUI thread need not spend.
// The value is moved, never copied, so the worker's is the last reference;
// a serial queue hands it over under a lock ThreadSanitizer can see.
template<typename Value> void releaseOnWorker(Value value)
{
    auto job = [held = std::move(value)]() mutable { Value gone = std::move(held); };
    // Not awaited: the task ends by itself once the job has run.
    auto releasing = SerialQueue::perform(SerialQueue::make(), std::move(job));
}
