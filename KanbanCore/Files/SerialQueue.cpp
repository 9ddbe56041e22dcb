#include "SerialQueue.h"

#include <QRunnable>
#include <QThreadPool>

#if defined(__SANITIZE_THREAD__)
#define SERIAL_QUEUE_UNDER_TSAN
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SERIAL_QUEUE_UNDER_TSAN
#endif
#endif
#ifdef SERIAL_QUEUE_UNDER_TSAN
#include <sanitizer/tsan_interface.h>
#endif

// A pool thread that is still busy takes its next task behind QThreadPool's own
// lock, inside Qt, where ThreadSanitizer cannot see (Qt is built without it).
// The task tells it what that lock guarantees: start() happens before run().
// It is made here, not by QRunnable::create inside Qt, so that everything it
// holds is written before start().
class SerialQueue::DrainTask final : public QRunnable {
public:
    explicit DrainTask(std::shared_ptr<SerialQueue> queue) : m_queue(std::move(queue))
    {
#ifdef SERIAL_QUEUE_UNDER_TSAN
        __tsan_release(this);
#endif
    }

    void run() override
    {
#ifdef SERIAL_QUEUE_UNDER_TSAN
        __tsan_acquire(this);
#endif
        m_queue->drain();
    }

private:
    std::shared_ptr<SerialQueue> m_queue;
};

void SerialQueue::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        if (m_draining)
            return;
        m_draining = true;
    }
    // The pool deletes the task after run().
    QThreadPool::globalInstance()->start(new DrainTask(shared_from_this()));
}

void SerialQueue::drain()
{
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard lock(m_mutex);
            if (m_jobs.empty()) {
                m_draining = false;
                return;
            }
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
