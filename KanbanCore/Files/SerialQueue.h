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

    [[nodiscard]] static std::shared_ptr<SerialQueue> make() { return std::make_shared<SerialQueue>(); }

    template<typename Work> auto run(Work work) -> QFuture<Outcome<std::invoke_result_t<Work>>>
    {
        using Result = Outcome<std::invoke_result_t<Work>>;
        // std::function wants a copyable job; the promise is shared for that.
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        post([promise, work = std::move(work)]() mutable {
            Result result;
            try {
                result.value = work();
            } catch (...) {
                result.failure = std::current_exception();
            }
            promise->addResult(std::move(result));
            promise->finish();
        });
        return future;
    }

    // What a job without a value hands back.
    struct Nothing { };

    // Runs the job on the queue and hands back its value or rethrows its failure.
    // Takes the queue by value: the caller may be gone when the job ends.
    template<typename Work>
    static auto perform(std::shared_ptr<SerialQueue> queue, Work work)
        -> QCoro::Task<std::invoke_result_t<Work>>
    {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            auto done = queue->run([work = std::move(work)]() mutable {
                work();
                return Nothing {};
            });
            const auto outcome = co_await done;
            if (outcome.failure)
                std::rethrow_exception(outcome.failure);
        } else {
            auto done = queue->run(std::move(work));
            auto outcome = co_await done;
            if (outcome.failure)
                std::rethrow_exception(outcome.failure);
            co_return std::move(outcome.value);
        }
    }

private:
    void post(std::function<void()> job);
    void drain();

    std::mutex m_mutex; // guards the mailbox only
    std::deque<std::function<void()>> m_jobs;
    bool m_draining = false;
};
