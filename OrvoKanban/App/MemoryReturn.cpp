#include "MemoryReturn.h"

#include <QCoreApplication>
#include <QPlatformSurfaceEvent>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>
#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<bool> configured = false;

// After the window's own deferred deletions and its render thread's clean-up.
constexpr int settleMilliseconds = 200;

// Sees every event the application dispatches; acts on a window's surface going.
class WindowsGoing : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PlatformSurface && watched->isWindowType()
            && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            MemoryReturn::returnFreedSoon();
        return false;
    }
};

} // namespace

bool MemoryReturn::configure()
{
#if defined(__GLIBC__)
    // Setting the threshold turns its rise off; 1 is glibc's success.
    const bool done = ::mallopt(M_MMAP_THRESHOLD, int(mappedFrom)) == 1;
    configured = done;
    return done;
#else
    return false;
#endif
}

void MemoryReturn::returnFreedSoon()
{
#if defined(__GLIBC__)
    if (!configured || !QCoreApplication::instance())
        return;
    // One timer for the run: calls close together give one trim.
    static QTimer *timer = [] {
        auto *made = new QTimer(QCoreApplication::instance());
        made->setSingleShot(true);
        made->setInterval(settleMilliseconds);
        QObject::connect(made, &QTimer::timeout, made, [] {
            // Walks every heap under its lock: a few milliseconds, not the GUI thread's.
            QThreadPool::globalInstance()->start([] { ::malloc_trim(0); });
        });
        return made;
    }();
    timer->start();
#endif
}

void MemoryReturn::returnFreedWhenWindowsGo()
{
    if (!configured || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(new WindowsGoing(QCoreApplication::instance()));
}
