#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

// An actor's mailbox: jobs run one after another on the global thread pool, in
// the order they were posted. The jobs keep the queue alive, so the object that
// owns it may be destroyed without blocking and without dropping queued work.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    // A job's result travels back as a value; the waiting coroutine rethrows.
    template<typename T> struct Outcome {
        T value {};
        std::exception_ptr failure;
    };

    // What a job without a value hands back.
    struct Nothing { };

    [[nodiscard]] static std::shared_ptr<SerialQueue> make() { return std::make_shared<SerialQueue>(); }

    // Runs the job on the queue and hands back its value or rethrows its failure.
    // Takes the queue by value: the caller may be gone when the job ends.
    template<typename Work>
    static auto perform(std::shared_ptr<SerialQueue> queue, Work work)
        -> QCoro::Task<std::invoke_result_t<Work>>
    {
        using Value = std::invoke_result_t<Work>;
        auto handover = std::make_shared<Handover<Stored<Value>>>();
        auto done = queue->run(handover, std::move(work));
        co_await done;
        Outcome<Stored<Value>> outcome = handover->take();
        if (outcome.failure)
            std::rethrow_exception(outcome.failure);
        if constexpr (!std::is_void_v<Value>)
            co_return std::move(outcome.value);
    }

private:
    template<typename Value> using Stored = std::conditional_t<std::is_void_v<Value>, Nothing, Value>;

    // Where a job leaves its outcome for the waiter. The job lets go of it
    // before it reports its end, so from then on the waiter holds the only
    // reference, and the outcome is freed on the waiter's thread: a value, or
    // an exception the waiter may still be reading, is never freed under it
    // by a worker. (Counts that would order that too, QFuture's and
    // exception_ptr's, live inside Qt and the C++ runtime, where
    // ThreadSanitizer cannot see them; this mutex and pointer it can.)
    template<typename T> struct Handover {
        std::mutex mutex;
        std::optional<Outcome<T>> outcome;

        void put(Outcome<T> finished)
        {
            const std::lock_guard lock(mutex);
            outcome = std::move(finished);
        }
        // Only after the job has reported its end; value() throws if it never put one.
        Outcome<T> take()
        {
            const std::lock_guard lock(mutex);
            return std::move(outcome).value();
        }
    };

    template<typename T, typename Work> QFuture<void> run(std::shared_ptr<Handover<T>> handover, Work work)
    {
        // std::function wants a copyable job; the promise is shared for that.
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> future = promise->future();
        promise->start();
        post([promise, handover = std::move(handover), work = std::move(work)]() mutable {
            Outcome<T> outcome;
            try {
                if constexpr (std::is_void_v<std::invoke_result_t<Work>>)
                    work();
                else
                    outcome.value = work();
            } catch (...) {
                outcome.failure = std::current_exception();
            }
            handover->put(std::move(outcome));
            handover.reset();
            promise->finish();
        });
        return future;
    }

private:
    class DrainTask;

    void post(std::function<void()> job);
    void drain();

    std::mutex m_mutex; // guards the mailbox only
    std::deque<std::function<void()>> m_jobs;
    bool m_draining = false;
};
