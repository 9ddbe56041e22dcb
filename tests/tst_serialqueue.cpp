#include "Await.h"
#include "Files/SerialQueue.h"

#include <QTest>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

// What the jobs of one queue share with no lock of their own: only the queue
// keeps them apart. Under ThreadSanitizer two of them at once is a report;
// elsewhere `inside` catches it.
struct Ledger {
    std::vector<int> order;
    std::atomic<int> inside { 0 };
    std::atomic<bool> overlapped { false };
};

class QueueFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<int> upTo(int count)
{
    std::vector<int> numbers(count);
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

} // namespace

class TestSerialQueue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jobsRunInOrderOneAtATime_data()
    {
        QTest::addColumn<int>("queues");
        QTest::addColumn<int>("jobsPerQueue");
        QTest::newRow("one queue, many jobs") << 1 << 300;
        // The pool's threads are all busy, so queues wait in the pool's own
        // queue and a busy thread takes the next one.
        QTest::newRow("more queues than pool threads")
            << 3 * QThreadPool::globalInstance()->maxThreadCount() << 20;
    }

    void jobsRunInOrderOneAtATime()
    {
        QFETCH(int, queues);
        QFETCH(int, jobsPerQueue);
        std::vector<std::shared_ptr<SerialQueue>> mailboxes;
        std::vector<std::shared_ptr<Ledger>> ledgers;
        for (int q = 0; q < queues; ++q) {
            mailboxes.push_back(SerialQueue::make());
            ledgers.push_back(std::make_shared<Ledger>());
        }

        // Everything is posted before anything is awaited, round-robin, so the
        // queues compete for the pool.
        std::vector<QCoro::Task<int>> sums;
        for (int job = 0; job < jobsPerQueue; ++job) {
            for (int q = 0; q < queues; ++q) {
                // Written here, read by the job on a worker.
                auto input = std::make_shared<std::vector<int>>(16, job);
                sums.push_back(SerialQueue::perform(mailboxes[q], [ledger = ledgers[q], input, job] {
                    if (ledger->inside.fetch_add(1) != 0)
                        ledger->overlapped = true;
                    ledger->order.push_back(job);
                    const int sum = std::accumulate(input->begin(), input->end(), 0);
                    ledger->inside.fetch_sub(1);
                    return sum;
                }));
            }
        }

        for (std::size_t i = 0; i < sums.size(); ++i)
            QCOMPARE(Await::result(std::move(sums[i])), 16 * int(i / std::size_t(queues)));
        for (const auto &ledger : ledgers) {
            QVERIFY(!ledger->overlapped);
            QCOMPARE(ledger->order, upTo(jobsPerQueue));
        }
    }

    void failureReachesTheWaiterAndTheQueueGoesOn()
    {
        const auto queue = SerialQueue::make();
        auto failingValue = SerialQueue::perform(queue, []() -> int { throw QueueFailure("no value"); });
        auto failingVoid = SerialQueue::perform(queue, [] { throw QueueFailure("no effect"); });
        auto next = SerialQueue::perform(queue, [] { return 7; });

        try {
            Await::result(std::move(failingValue));
            QFAIL("the job's exception did not arrive");
        } catch (const QueueFailure &failure) {
            QCOMPARE(failure.what(), "no value");
        }
        try {
            Await::result(std::move(failingVoid));
            QFAIL("the job's exception did not arrive");
        } catch (const QueueFailure &failure) {
            QCOMPARE(failure.what(), "no effect");
        }
        QCOMPARE(Await::result(std::move(next)), 7);
    }

    void queueOutlivesItsOwner()
    {
        auto queue = SerialQueue::make();
        const std::weak_ptr<SerialQueue> watch = queue;
        const auto ledger = std::make_shared<Ledger>();
        std::vector<QCoro::Task<>> jobs;
        for (int job = 0; job < 50; ++job)
            jobs.push_back(SerialQueue::perform(queue, [ledger, job] { ledger->order.push_back(job); }));

        // The owner lets go with work still queued: it all runs, and the queue
        // goes once it has drained.
        queue.reset();
        for (QCoro::Task<> &job : jobs)
            Await::result(std::move(job));
        QCOMPARE(ledger->order, upTo(50));
        QTRY_VERIFY(watch.expired());
    }
};

QTEST_GUILESS_MAIN(TestSerialQueue)
#include "tst_serialqueue.moc"
