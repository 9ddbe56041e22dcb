#include "App/MemoryReturn.h"

#include <QImage>
#include <QTest>
#include <functional>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
// Bytes the allocator holds free in all its heaps.
std::size_t heldFree()
{
    return ::mallinfo2().fordblks;
}
#endif

// A picture of a ticket as the detail decodes it: 1200 x 800, 3.7 MiB.
void decodeAndDrop()
{
    QImage picture(1200, 800, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(!picture.isNull());
}

} // namespace

class TestMemoryReturn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (!MemoryReturn::configure())
            QSKIP("not glibc's allocator (a sanitizer's stands in for it): nothing to configure");
    }

    void freedPicturesGoBack_data()
    {
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("main thread") << false;
        // The decoders run on the thread pool, each thread with a heap of its own.
        QTest::newRow("worker thread") << true;
    }

    // Freeing a mapped block used to raise the threshold to its size, so that
    // the second picture of that size stayed in the heap once freed.
    void freedPicturesGoBack()
    {
#if defined(__GLIBC__)
        QFETCH(bool, onWorker);
        std::size_t before = 0;
        std::size_t after = 0;
        const auto run = [&] {
            before = heldFree();
            for (int i = 0; i < 4; ++i)
                decodeAndDrop();
            after = heldFree();
        };
        if (onWorker)
            std::thread(run).join();
        else
            run();
        QVERIFY2(after < before + MemoryReturn::mappedFrom,
            qPrintable(QStringLiteral("%1 KiB more held free").arg(qint64(after - before) / 1024)));
#endif
    }

    void smallBlocksStayInTheHeap()
    {
#if defined(__GLIBC__)
        // Below the threshold nothing is mapped: the heap serves them as before.
        const std::size_t mapped = ::mallinfo2().hblkhd;
        void *block = std::malloc(MemoryReturn::mappedFrom / 2);
        QVERIFY(block);
        QCOMPARE(::mallinfo2().hblkhd, mapped);
        std::free(block);
#endif
    }
};

QTEST_GUILESS_MAIN(TestMemoryReturn)
#include "tst_memoryreturn.moc"
