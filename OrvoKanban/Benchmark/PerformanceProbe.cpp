/*
 * Measures from inside the running program how fast the board appears and reacts, and prints each
 * reading as a line on stdout. Environment variables choose the phases. The probe is a child of
 * the board window; its main coroutine waits on the GUI thread for the first frame with cards,
 * then opens tickets, presses keys, reloads and turns the wheel, in that order. The window can go
 * during a wait, so guarded pointers are tested after one. Frame times come from a clock that
 * spans the GUI and render threads, memory figures from /proc.
 */
#include "Benchmark/PerformanceProbe.h"

#include "Client/CancellableSleep.h"
#include "Models/BoardContent.h"
#include "Models/BoardHighlight.h"
#include "Models/BoardSource.h"
#include "Models/TicketDetailContext.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QQuickItem>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <qcorosignal.h>
#include <unistd.h>

namespace {

// Nanoseconds on a clock that never jumps, so stamps taken on the GUI thread and on the render
// thread can be subtracted from each other. The value means nothing outside such differences.
qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double milliseconds(qint64 nanoseconds)
{
    return double(nanoseconds) / 1e6;
}

// Unset and non-numeric values both give the fallback, while an explicit 0 is kept as 0.
int environmentNumber(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// The fields of /proc/PID/stat after the command name, which may hold spaces.
QList<QByteArray> statFields(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    // The last bracket ends the name even if the name holds brackets itself. The list starts at
    // field 3 of the file, so field n is at index n - 3: for "7 (a b) S 1 ..." index 0 is "S" and
    // index 1 the parent, 1.
    const qsizetype end = text.lastIndexOf(')');
    return end < 0 ? QList<QByteArray>() : text.mid(end + 2).split(' ');
}

// A line such as "Pss:   1234 kB" gives 1234. The colon belongs to the field name: without it
// "Pss" would match "Pss_Anon:" as well. A process that has ended or may not be read counts as 0,
// so a sum over a tree goes on without it.
qint64 pssKiB(qint64 pid, const QByteArray &field = "Pss:")
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// A field of /proc/PID/status in KiB (VmHWM: the highest resident size so far).
qint64 statusKiB(qint64 pid, const QByteArray &field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The GUI thread's longest time without serving its event loop, measured
// with a timer of 1 ms from the moment it is made.
class StallWatch : public QObject {
public:
    explicit StallWatch(QObject *parent) : QObject(parent)
    {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, [this] { tick(); });
        m_last = steadyNow();
        m_ticker.start();
    }
    // Up to now, which the next tick would count.
    qint64 longest()
    {
        tick();
        return m_longest;
    }

private:
    // While the event loop is blocked no tick arrives, so the gap between two ticks is the length
    // of the stall. Ticks at 0, 1 and 251 ms give 250 ms; an idle loop still reads about 1 ms, the
    // timer's own interval.
    void tick()
    {
        const qint64 now = steadyNow();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }

    QTimer m_ticker;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Visible cards of the board that lie, at least partly, inside the window.
int shownCards(QQuickWindow *window)
{
    int count = 0;
    const QRectF area(0, 0, window->width(), window->height());
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        // QML gives its types generated class names that begin with the component's name, hence
        // the prefix test. The walk does not go below a card, nor below an invisible item, whose
        // children are not shown either.
        if (QByteArray(item->metaObject()->className()).startsWith("TicketCard")) {
            // Touching the window is enough: a card 100 high at y = -40 still counts. One without
            // a size yet does not.
            if (item->width() > 0 && item->height() > 0
                && item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersects(area))
                ++count;
            return;
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return count;
}

// The first card of the board in the order of its items: the top card of the first column.
QQuickItem *firstCard(QQuickItem *item)
{
    if (!item->isVisible())
        return nullptr;
    if (QByteArray(item->metaObject()->className()).startsWith("TicketCard"))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *card = firstCard(child))
            return card;
    }
    return nullptr;
}

// The list (a Flickable) that scrolls the item.
QQuickItem *scrollingList(QQuickItem *item)
{
    // Flickable has no public C++ class, so it is known by two of its properties. The search
    // starts at the parent, and a null item gives null, which lets a caller pass on the result of
    // firstCard() untested.
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->property("contentY").isValid() && up->property("flicking").isValid())
            return up;
    }
    return nullptr;
}

// Takes the list by value, as it sorts it. Of 10 values, q = 0.5 gives index 5, the sixth
// smallest, and q = 0.9 index 9, the largest; the bound keeps q = 1 inside the list. An empty list
// gives -1, which no real duration can be.
double quantile(QList<double> values, double q)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(std::min(values.size() - 1, qsizetype(q * double(values.size()))));
}

// Gives the first visible Qt Quick window that is not the board, so it finds the ticket's window
// only while no third one is open.
QQuickWindow *otherWindow(const QQuickWindow *board)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window != board && window->isVisible())
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                return quick;
    }
    return nullptr;
}

} // namespace

// --- FrameClock -------------------------------------------------------------

SignalRelay::SignalRelay(QObject *sender, const char *signal, QObject *parent) : QObject(parent)
{
    // The string form of connect lets the probe listen to objects whose class it knows only by
    // name. What they emit comes out as relayed(), a typed signal that qCoro() can await.
    connect(sender, signal, this, SIGNAL(relayed()));
}

// Two atomic flags carry one frame across the threads: m_armed says a frame is wanted, m_taken
// that the frame now being drawn is the one. A swap without m_taken belongs to a frame prepared
// before arm() or one that failed the condition, and is passed over.
FrameClock::FrameClock(QQuickWindow *window) : QObject(window), m_window(window)
{
    // Emitted on the GUI thread once the frame's items are polished, just
    // before the scene is handed to the renderer.
    connect(
        window, &QQuickWindow::afterAnimating, this,
        [this] {
            if (!m_armed.load() || m_taken.load())
                return;
            // A frame that fails the condition leaves the clock armed, so the following frames are
            // tried in turn.
            if (m_condition && !m_condition())
                return;
            m_taken.store(true);
        },
        Qt::DirectConnection);
    // On the render thread with the threaded loop: only stamps, then hands over.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
            if (!m_taken.load())
                return;
            const qint64 steady = steadyNow();
            const double epoch = PerformanceProbe::epochMilliseconds();
            // Both flags fall before the signal is queued, so one arm() gives one presented(),
            // even if more frames are swapped before the GUI thread gets to it. The stamps travel
            // with the call, so a busy GUI thread delays the signal but not the times in it.
            m_taken.store(false);
            m_armed.store(false);
            QMetaObject::invokeMethod(
                this, [this, steady, epoch] { Q_EMIT presented(steady, epoch); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// To be called on the GUI thread, where the condition is also read. m_taken is cleared first so
// that the swap of a frame already under way is not stamped. The update() at the end matters for a
// still scene: without it no frame might be drawn and presented() would not come.
void FrameClock::arm(std::function<bool()> condition)
{
    m_condition = std::move(condition);
    m_taken.store(false);
    m_armed.store(true);
    if (m_window)
        m_window->update();
}

// --- PerformanceProbe -------------------------------------------------------

void PerformanceProbe::attachIfRequested(QQuickWindow *board, BoardSource *model)
{
    // The variables for the pause, the refresh of an open ticket and quitting only tune a probe
    // that one of these five has asked for; alone they attach nothing.
    if (!board
        || (qEnvironmentVariableIsEmpty("ORVO_KANBAN_REPORT_FIRST_FRAME")
            && qEnvironmentVariableIsEmpty("ORVO_KANBAN_PROBE_OPEN")
            && qEnvironmentVariableIsEmpty("ORVO_KANBAN_PROBE_KEYS")
            && qEnvironmentVariableIsEmpty("ORVO_KANBAN_PROBE_RELOADS")
            && qEnvironmentVariableIsEmpty("ORVO_KANBAN_PROBE_WHEEL")))
        return;
    auto *probe = new PerformanceProbe(board, model);
    // The returned task is not kept: a QCoro task starts at once and goes on without its handle.
    // The probe itself belongs to the board window and is deleted with it.
    probe->run();
}

PerformanceProbe::PerformanceProbe(QQuickWindow *board, BoardSource *model)
    : QObject(board),
      m_board(board),
      m_model(model),
      m_pause(environmentNumber("ORVO_KANBAN_PROBE_PAUSE_MS", 1500)),
      m_refreshOpened(environmentNumber("ORVO_KANBAN_PROBE_REFRESH_OPEN", 0) != 0)
{
}

// Reads each process's parent from /proc once and then walks down from pid, which is itself the
// first entry of the result. A process that ends between the listing and the reading has no fields
// and is left out. The web engine's helper processes are counted this way, as they descend from
// this one.
QList<qint64> PerformanceProbe::processTree(qint64 pid)
{
    QHash<qint64, QList<qint64>> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 child = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(child));
        if (fields.size() > 1)
            children[fields[1].toLongLong()].append(child);
    }
    QList<qint64> tree;
    QList<qint64> pending { pid };
    while (!pending.isEmpty()) {
        const qint64 next = pending.takeLast();
        tree.append(next);
        pending.append(children.value(next));
    }
    return tree;
}

// Pss divides each shared page among the processes that map it, so the sum over the tree does not
// count shared memory twice, as a sum of resident sizes would.
qint64 PerformanceProbe::processTreePssKiB(qint64 pid, const QByteArray &field)
{
    qint64 sum = 0;
    for (const qint64 member : processTree(pid))
        sum += pssKiB(member, field);
    return sum;
}

// Looks for the library among the files mapped into this process, which also finds it when it came
// in as a dependency or a plugin's.
bool PerformanceProbe::webEngineLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}

double PerformanceProbe::millisecondsSinceProcessStart()
{
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/self/stat"));
    // starttime is field 22 of the file, the 20th after the command name.
    if (fields.size() < 20)
        return -1;
    // starttime is in clock ticks since boot. At 100 ticks a second, 12345 becomes 123450 ms, so
    // the result is no finer than 10 ms.
    const double started = fields[19].toDouble() * 1000.0 / double(::sysconf(_SC_CLK_TCK));
    // CLOCK_BOOTTIME also counts the time the machine was suspended, as starttime does;
    // CLOCK_MONOTONIC would come out too small after a suspend.
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6 - started;
}

// Wall-clock time with a fraction, for lining up the printed lines with stamps taken by another
// process. Durations use steadyNow(), since this clock can be set.
double PerformanceProbe::epochMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void PerformanceProbe::report(const QString &line)
{
    std::printf("orvo-probe %s\n", qPrintable(line));
    // Into a pipe stdout is buffered in blocks; the flush lets a reader see the line at once, even
    // if the process is stopped or ends right after.
    std::fflush(stdout);
}

QCoro::Task<bool> PerformanceProbe::pause(int milliseconds)
{
    const QPointer<PerformanceProbe> self(this);
    auto sleep = cancellableSleep(std::chrono::milliseconds(milliseconds), m_lifetime.token());
    const bool slept = co_await sleep;
    // self is tested before m_board, a member that is gone with the probe. On false the callers
    // return without touching a member again, which is what makes the result worth testing after
    // every pause.
    const bool goOn = slept && self && m_board;
    co_return goOn;
}

// Waits out the configured pause, then makes the board the active window, so that the keys and
// wheel turns that follow meet it in the state a user would.
QCoro::Task<bool> PerformanceProbe::pauseOnTheBoard()
{
    const QPointer<PerformanceProbe> self(this);
    auto waited = pause(m_pause);
    if (!co_await waited)
        co_return false;
    auto active = activate(m_board);
    const bool activated = co_await active;
    const bool goOn = activated && self;
    co_return goOn;
}

QCoro::Task<bool> PerformanceProbe::activate(QQuickWindow *window)
{
    const QPointer<QQuickWindow> guarded(window);
    window->requestActivate();
    // isActive() is tested first, so a window already in front needs no signal. Each round waits
    // up to five seconds for a change; if none comes the result is false and the calling phase
    // ends without a reading.
    while (guarded && !guarded->isActive()) {
        auto changed = qCoro(guarded.data(), &QWindow::activeChanged, std::chrono::milliseconds(5000));
        if (!co_await changed)
            co_return false;
    }
    co_return bool(guarded);
}

// Sent straight to the window and not through the windowing system, so the handlers have run by
// the time this returns.
void PerformanceProbe::sendKey(QQuickWindow *window, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
}

// Sets up the stall timer and the frame clock before its first wait, as the frame it is after may
// be the next one. The later phases run one after another because they share the board's highlight
// and focus.
QCoro::Task<> PerformanceProbe::run()
{
    const QPointer<PerformanceProbe> self(this);
    const QByteArray firstFrame = qgetenv("ORVO_KANBAN_REPORT_FIRST_FRAME");
    const int opens = environmentNumber("ORVO_KANBAN_PROBE_OPEN", 0);
    const int keys = environmentNumber("ORVO_KANBAN_PROBE_KEYS", 0);
    const int reloads = environmentNumber("ORVO_KANBAN_PROBE_RELOADS", 0);
    const int notches = environmentNumber("ORVO_KANBAN_PROBE_WHEEL", 0);

    // The longest the GUI thread went without serving its event loop between
    // the first frame (the window with its placeholder) and the first frame
    // with cards: what the user meets as a frozen window while the board loads.
    auto *ticker = new QTimer(this);
    ticker->setTimerType(Qt::PreciseTimer);
    ticker->setInterval(1);
    // Shared pointers, because the timer's lambdas and this coroutine both use the values and
    // either can be gone first.
    auto lastTick = std::make_shared<qint64>(0);
    auto longestStall = std::make_shared<qint64>(0);
    connect(ticker, &QTimer::timeout, this, [lastTick, longestStall] {
        const qint64 now = steadyNow();
        *longestStall = std::max(*longestStall, now - *lastTick);
        *lastTick = now;
    });
    // frameSwapped can come from the render thread, and a QTimer must be started on its own: hence
    // the queued connection. Only the first swap starts the ticker; the later ones find it active.
    connect(
        m_board, &QQuickWindow::frameSwapped, this,
        [ticker, lastTick] {
            if (!ticker->isActive()) {
                *lastTick = steadyNow();
                ticker->start();
            }
        },
        Qt::QueuedConnection);

    auto *clock = new FrameClock(m_board);
    QPointer<BoardSource> model = m_model;
    QQuickWindow *board = m_board;
    // The bare board pointer is good here: the clock is the window's child, so the condition is
    // not called after the window is gone. The model has no such tie and is guarded. The wait that
    // follows has no time limit, as loading may take any time.
    clock->arm(
        [model, board] { return model && !model->content().tickets().isEmpty() && shownCards(board) > 0; });
    auto shown = qCoro(clock, &FrameClock::presented, std::chrono::milliseconds(-1));
    const auto stamp = co_await shown;
    if (!self || !m_board || !stamp)
        co_return;
    ticker->stop();
    // Removes only the connection whose receiver is the probe, the one that would start the ticker
    // again at the next frame. The frame clock's own connection has the clock as its receiver and
    // stays.
    disconnect(m_board, &QQuickWindow::frameSwapped, this, nullptr);
    // Up to the swap of the board frame, which the tick after it would miss.
    *longestStall = std::max(*longestStall, std::get<0>(*stamp) - *lastTick);
    // Read before the lines below, whose walk through /proc takes time and would otherwise be
    // counted in.
    const double sinceStart = millisecondsSinceProcessStart();
    const double epoch = std::get<1>(*stamp);
    const qint64 pss = processTreePssKiB(::getpid());
    const bool webEngine = webEngineLoaded();
    // How long the web engine's warm-up takes after the first board frame.
    // Found by its class name and read through its properties: the probe sits
    // below the application's shell, which makes the warm-up.
    const QList<QObject *> children = m_board->findChildren<QObject *>(Qt::FindDirectChildrenOnly);
    const auto warmUpFound = std::find_if(children.cbegin(), children.cend(),
        [](const QObject *child) { return child->inherits("PreviewWarmUp"); });
    if (QObject *warmUp = warmUpFound != children.cend() ? *warmUpFound : nullptr;
        warmUp && !warmUp->property("finished").toBool()) {
        const qint64 shownAt = std::get<0>(*stamp);
        // The relay is a child of the warm-up, so the lambda cannot run after the warm-up is
        // deleted. A warm-up that has already finished gets no line at all.
        auto *done = new SignalRelay(warmUp, SIGNAL(done()), warmUp);
        connect(done, &SignalRelay::relayed, this, [warmUp, shownAt] {
            report(QStringLiteral("web-warm-up done_ms=%1 warmed=%2")
                       .arg(milliseconds(steadyNow() - shownAt), 0, 'f', 1)
                       .arg(warmUp->property("warmed").toBool() ? 1 : 0));
        });
    }
    if (!firstFrame.isEmpty()) {
        report(QStringLiteral(
            "first-board-frame ms=%1 epoch_ms=%2 pss_kib=%3 cards=%4 tickets=%5 stall_ms=%6 web_engine=%7")
                   .arg(sinceStart, 0, 'f', 1)
                   .arg(epoch, 0, 'f', 3)
                   .arg(pss)
                   .arg(shownCards(m_board))
                   .arg(m_model ? m_model->content().tickets().size() : 0)
                   .arg(*lastTick ? milliseconds(*longestStall) : -1.0, 0, 'f', 1)
                   .arg(webEngine ? 1 : 0));
        // "stop" halts the process with the board on screen, so that it can be looked at from
        // outside; on SIGCONT it goes on with the phases below. "quit" leaves the event loop and
        // skips them. Any other value just prints the line.
        if (firstFrame == "stop") {
            ::raise(SIGSTOP);
        } else if (firstFrame == "quit") {
            QCoreApplication::quit();
            co_return;
        }
    }
    if (opens > 0) {
        auto task = openCards(opens);
        co_await task;
    }
    // From here on the probe may have gone during the phase before, so self is tested again ahead
    // of each one.
    if (keys > 0 && self) {
        auto task = pressKeys(keys);
        co_await task;
    }
    if (reloads > 0 && self) {
        auto task = reload(reloads);
        co_await task;
    }
    if (notches > 0 && self) {
        auto task = turnWheel(notches);
        co_await task;
    }
    if (self && qEnvironmentVariableIntValue("ORVO_KANBAN_PROBE_QUIT") == 1)
        QCoreApplication::quit();
}

// Each round opens one ticket by key, follows it until its page is drawn, prints the times,
// optionally refreshes it, closes it and then prints the memory that remains. A round that loses a
// window or finds none ends the whole phase, not just itself.
QCoro::Task<> PerformanceProbe::openCards(int count)
{
    const QPointer<PerformanceProbe> self(this);
    for (int i = 0; i < count; ++i) {
        auto ready = pauseOnTheBoard();
        if (!co_await ready)
            co_return;
        // A card not opened before: the board's tickets in their order, the first column's first.
        if (i < m_model->content().tickets().size())
            m_model->highlight().setHighlightedTicketAndColumn(m_model->content().tickets().at(i).id);
        // With more rounds than tickets the highlight is left where it was: for 3 tickets and 5
        // rounds, the last two set nothing. With no highlight the line reads ticket=0.
        const qint64 ticket = m_model->highlight().highlightedTicketID().value_or(0);
        // From the key press until the page has drawn the ticket and a second more.
        QPointer<StallWatch> stalls = new StallWatch(this);
        const qint64 started = steadyNow();
        sendKey(m_board, Qt::Key_Return);

        // Looked up once, right after the key was handled, so the window has to be visible by
        // then. If it is not, the loop below is skipped and the test after it ends the phase.
        QPointer<QQuickWindow> sheet = otherWindow(m_board);
        QPointer<QObject> controller;
        // The preview exists once the ticket is loaded; looked for every few milliseconds.
        while (self && sheet && !controller) {
            auto tick = pause(2);
            if (!co_await tick)
                co_return;
            // The window can close during the pause; going back to the loop's condition ends the
            // search.
            if (!sheet)
                continue;
            const QList<QObject *> children = sheet->findChildren<QObject *>();
            const auto match = std::find_if(children.cbegin(), children.cend(),
                [](const QObject *child) { return child->inherits("MarkdownPreviewController"); });
            if (match != children.cend())
                controller = *match;
        }
        if (!self || !sheet || !controller)
            co_return;
        const qint64 found = steadyNow();
        qint64 loaded = 0;
        // Both go with the controller if it goes first.
        QPointer<SignalRelay> readyChanged = new SignalRelay(controller, SIGNAL(readyChanged()), controller);
        QPointer<SignalRelay> documentRendered
            = new SignalRelay(controller, SIGNAL(documentRendered()), controller);
        // Writes to a local through a reference, so the relay is deleted below before that local
        // ends. If readyChanged comes more than once the last time counts; if it does not come,
        // loaded stays 0 and the report says -1.
        connect(readyChanged, &SignalRelay::relayed, this, [&loaded] { loaded = steadyNow(); });
        auto rendered
            = qCoro(documentRendered.data(), &SignalRelay::relayed, std::chrono::milliseconds(30000));
        co_await rendered;
        delete readyChanged.data();
        delete documentRendered.data();
        if (!self || !sheet || !controller)
            co_return;
        const qint64 done = steadyNow();
        // Armed only after the page has reported its rendering, so frame_ms belongs to a frame of
        // this window prepared after that, not to an earlier one with the page still empty. The
        // clock is deleted with the window.
        auto *sheetClock = new FrameClock(sheet);
        sheetClock->arm();
        auto framed = qCoro(sheetClock, &FrameClock::presented, std::chrono::milliseconds(5000));
        const auto frame = co_await framed;
        if (!self || !sheet)
            co_return;
        auto drawn = pause(1000);
        if (!co_await drawn || !sheet)
            co_return;
        // The largest peak of a single child process, not their sum: peaks reached at different
        // moments do not add up. VmHWM does not fall by itself, so a later round also shows what
        // an earlier one reached in the same process.
        qint64 rendererPeak = 0;
        for (const qint64 pid : processTree(::getpid())) {
            if (pid != ::getpid())
                rendererPeak = std::max(rendererPeak, statusKiB(pid, "VmHWM:"));
        }
        // ms, preview_ms, page_ms and frame_ms all count from the key press, so they are points on
        // one time line and not lengths to be added. Here -1 means the event did not come.
        report(QStringLiteral("ticket-open n=%1 ticket=%2 ms=%3 preview_ms=%4 page_ms=%5 frame_ms=%6 "
                              "stall_ms=%7 own_peak_kib=%8 child_peak_kib=%9")
                   .arg(i + 1)
                   .arg(ticket)
                   .arg(milliseconds(done - started), 0, 'f', 1)
                   .arg(milliseconds(found - started), 0, 'f', 1)
                   .arg(loaded ? milliseconds(loaded - started) : -1.0, 0, 'f', 1)
                   .arg(frame ? milliseconds(std::get<0>(*frame) - started) : -1.0, 0, 'f', 1)
                   .arg(stalls ? milliseconds(stalls->longest()) : -1.0, 0, 'f', 1)
                   .arg(statusKiB(::getpid(), "VmHWM:"))
                   .arg(rendererPeak));
        delete stalls.data();
        if (m_refreshOpened) {
            auto refreshed = refreshOpened(i + 1, sheet, controller);
            if (!co_await refreshed || !self || !sheet)
                co_return;
        }
        sheet->close();
        // Gone once the board lets go of it.
        while (sheet) {
            auto tick = pause(5);
            if (!co_await tick)
                co_return;
        }
        // What stays of it once the deferred deletions and the page's process have settled.
        auto settled = pause(m_pause);
        if (!co_await settled)
            co_return;
        // Pss_Anon leaves out pages backed by files, such as library code. Compared over the
        // rounds, these figures show whether closed tickets leave memory behind; own_anon_kib does
        // so for this process without its children.
        report(QStringLiteral("ticket-closed n=%1 pss_kib=%2 anon_kib=%3 own_anon_kib=%4")
                   .arg(i + 1)
                   .arg(processTreePssKiB(::getpid()))
                   .arg(processTreePssKiB(::getpid(), "Pss_Anon:"))
                   .arg(pssKiB(::getpid(), "Pss_Anon:")));
    }
}

// Refreshes the ticket in its open window and times it up to the next documentRendered. The result
// says whether openCards() can go on, not whether the page was drawn: after 60 seconds without the
// signal the line has rendered=0 and the result is still true.
QCoro::Task<bool> PerformanceProbe::refreshOpened(
    int n, QPointer<QQuickWindow> sheet, QPointer<QObject> controller)
{
    const QPointer<PerformanceProbe> self(this);
    // Lets the work left over from opening settle first, so that it does not count as a stall of
    // the refresh.
    auto settled = pause(m_pause);
    if (!co_await settled || !sheet || !controller)
        co_return false;
    auto *context = sheet->findChild<TicketDetailContext *>();
    if (!context)
        co_return false;
    QPointer<SignalRelay> documentRendered
        = new SignalRelay(controller, SIGNAL(documentRendered()), controller);
    QPointer<StallWatch> stalls = new StallWatch(this);
    const qint64 started = steadyNow();
    context->refreshIn(nullptr);
    auto rendered = qCoro(documentRendered.data(), &SignalRelay::relayed, std::chrono::milliseconds(60000));
    const bool took = (co_await rendered).has_value();
    delete documentRendered.data();
    if (!self || !sheet)
        co_return false;
    const qint64 done = steadyNow();
    auto drawn = pause(1000);
    if (!co_await drawn || !sheet)
        co_return false;
    qint64 rendererPeak = 0;
    for (const qint64 pid : processTree(::getpid())) {
        if (pid != ::getpid())
            rendererPeak = std::max(rendererPeak, statusKiB(pid, "VmHWM:"));
    }
    report(
        QStringLiteral("ticket-refresh n=%1 rendered=%2 ms=%3 stall_ms=%4 own_peak_kib=%5 child_peak_kib=%6")
            .arg(n)
            .arg(took ? 1 : 0)
            .arg(milliseconds(done - started), 0, 'f', 1)
            .arg(stalls ? milliseconds(stalls->longest()) : -1.0, 0, 'f', 1)
            .arg(statusKiB(::getpid(), "VmHWM:"))
            .arg(rendererPeak));
    delete stalls.data();
    co_return true;
}

// Measures the time from a key press to the first frame that shows the moved highlight, and
// separately the part spent in the handlers. The board's memory is printed at the end.
QCoro::Task<> PerformanceProbe::pressKeys(int count)
{
    const QPointer<PerformanceProbe> self(this);
    auto ready = pauseOnTheBoard();
    if (!co_await ready)
        co_return;
    auto *clock = new FrameClock(m_board);
    // Within the first five rows and the first two columns, so that boards of
    // any size see the same moves.
    const int cycle[] = { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up,
        Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Left };
    // The cycle needs a highlighted card to start from; this first key is not measured.
    if (!m_model->highlight().highlightedTicketID())
        sendKey(m_board, Qt::Key_Down);
    for (int i = 0; i < count; ++i) {
        auto gap = pause(40);
        if (!co_await gap)
            co_return;
        // Ten keys end where they began: four down, one right, four up, one left. Key 11 (i = 10)
        // is Down again, so a long run repeats the same moves and does not drift over the board.
        const int key = cycle[i % std::size(cycle)];
        const std::optional<qint64> before = m_model->highlight().highlightedTicketID();
        const qint64 started = steadyNow();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(m_board, &press);
        const qint64 handled = steadyNow();
        // Without a move there is no changed frame to wait for, so the line carries no times.
        if (m_model->highlight().highlightedTicketID() == before) {
            report(QStringLiteral("key-frame n=%1 moved=0").arg(i + 1));
            continue;
        }
        // Armed after the handlers have run. No frame can be prepared between the two, as both
        // happen on the GUI thread without a wait, so the next frame taken is the first with the
        // new highlight.
        clock->arm();
        auto framed = qCoro(clock, &FrameClock::presented, std::chrono::milliseconds(5000));
        const auto frame = co_await framed;
        if (!self || !m_board)
            co_return;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(m_board, &release);
        report(QStringLiteral("key-frame n=%1 moved=1 ms=%2 handled_ms=%3")
                   .arg(i + 1)
                   .arg(frame ? milliseconds(std::get<0>(*frame) - started) : -1.0, 0, 'f', 3)
                   .arg(milliseconds(handled - started), 0, 'f', 3));
    }
    report(QStringLiteral("board-memory pss_kib=%1 tickets=%2")
               .arg(processTreePssKiB(::getpid()))
               .arg(m_model->content().tickets().size()));
}

// Reloads the board count times in a row and compares memory after the tenth reload with memory
// after the last. The counter of model resets shows how often a list was rebuilt whole.
QCoro::Task<> PerformanceProbe::reload(int count)
{
    const QPointer<PerformanceProbe> self(this);
    auto waited = pause(m_pause);
    if (!co_await waited)
        co_return;
    // Every list model of the board: the columns, each column's cards, the members.
    auto resets = std::make_shared<int>(0);
    for (QAbstractItemModel *rows : m_model->content().findChildren<QAbstractItemModel *>())
        connect(rows, &QAbstractItemModel::modelReset, this, [resets] { ++*resets; });
    // The first ten reloads fill caches and pools, so growth is judged from there. With fewer than
    // ten both values stay 0.
    qint64 afterTen = 0;
    qint64 anonAfterTen = 0;
    int failures = 0;
    QList<double> times;
    report(QStringLiteral("board-reloads-started epoch_ms=%1").arg(epochMilliseconds(), 0, 'f', 3));
    for (int i = 1; i <= count; ++i) {
        const qint64 started = steadyNow();
        auto refresh = m_model->refresh(true, m_lifetime.token());
        co_await refresh;
        if (!self || !m_model)
            co_return;
        // Covers the refresh alone, without the pause for drawing or the memory readings. A reload
        // that ends in an error is timed as well, so median_ms is to be read along with failures.
        times.append(milliseconds(steadyNow() - started));
        if (!m_model->error().isEmpty())
            ++failures;
        if (i == 10) {
            afterTen = processTreePssKiB(::getpid());
            anonAfterTen = processTreePssKiB(::getpid(), "Pss_Anon:");
        }
        // Time for the view to draw the change, as between two real reloads.
        auto gap = pause(20);
        if (!co_await gap)
            co_return;
    }
    // Before the memory readings, which take the GUI thread a while.
    const double finished = epochMilliseconds();
    report(QStringLiteral("board-reloads n=%1 pss_10_kib=%2 pss_kib=%3 resets=%4 failures=%5 median_ms=%6 "
                          "tickets=%7 anon_10_kib=%8 anon_kib=%9 epoch_ms=%10")
               .arg(count)
               .arg(afterTen)
               .arg(processTreePssKiB(::getpid()))
               .arg(*resets)
               .arg(failures)
               .arg(quantile(times, 0.5), 0, 'f', 1)
               .arg(m_model->content().tickets().size())
               .arg(anonAfterTen)
               .arg(processTreePssKiB(::getpid(), "Pss_Anon:"))
               .arg(finished, 0, 'f', 3));
}

// Sends wheel steps over the top card and takes the time between the swaps meanwhile. The pause
// between two steps is 16 ms, about 60 a second.
QCoro::Task<> PerformanceProbe::turnWheel(int notches)
{
    auto ready = pauseOnTheBoard();
    if (!co_await ready)
        co_return;
    QQuickItem *card = firstCard(m_board->contentItem());
    QPointer<QQuickItem> list = scrollingList(card);
    if (!card || !list) {
        report(QStringLiteral("wheel-frames n=0"));
        co_return;
    }
    // Taken once, before the list moves: the point stays fixed in the window while the cards pass
    // below it, like a resting pointer.
    const QPointF at = card->mapToScene(QPointF(card->width() / 2, card->height() / 2));
    const double top = list->property("contentY").toDouble();
    // Stamped on the render thread, read here once the wheel has stopped.
    struct Swaps {
        std::mutex lock;
        QList<qint64> at;
    };
    // Shared with the lambda, which may still run on the render thread when this coroutine has
    // ended.
    auto swaps = std::make_shared<Swaps>();
    const QMetaObject::Connection stamping = connect(
        m_board, &QQuickWindow::frameSwapped, this,
        [swaps] {
            const std::lock_guard<std::mutex> hold(swaps->lock);
            swaps->at.append(steadyNow());
        },
        Qt::DirectConnection);
    const qint64 first = steadyNow();
    for (int i = 0; i < notches; ++i) {
        // The angle is in eighths of a degree, so 120 is one 15-degree notch of a common wheel;
        // the minus scrolls down.
        QWheelEvent wheel(at, m_board->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        // Flickable reckons the wheel's speed from the events' times, as a real device stamps them.
        wheel.setTimestamp(quint64(steadyNow() / 1000000));
        QCoreApplication::sendEvent(m_board, &wheel);
        auto tick = pause(16);
        if (!co_await tick)
            co_return;
    }
    const qint64 last = steadyNow();
    auto settle = pause(100);
    if (!co_await settle)
        co_return;
    // Disconnecting does not wait for a call already running on the render thread, so the list is
    // still read under the lock.
    disconnect(stamping);
    QList<double> intervals;
    {
        const std::lock_guard<std::mutex> hold(swaps->lock);
        // Pairs neighbouring swaps: stamps at 2, 18 and 35 ms give 16 and 17. Starting at 1 covers
        // a list with no swap or just one. Swaps after the last step, while the list coasts to a
        // stop, are left out.
        for (qsizetype i = 1; i < swaps->at.size(); ++i) {
            if (swaps->at[i - 1] >= first && swaps->at[i] <= last)
                intervals.append(milliseconds(swaps->at[i] - swaps->at[i - 1]));
        }
    }
    // frames is the number of intervals, one less than the swaps they come from; with none, both
    // quantiles are -1. The distance is read after the settling pause and so includes some of the
    // coasting.
    report(QStringLiteral("wheel-frames n=%1 frames=%2 p50_ms=%3 p90_ms=%4 scrolled_px=%5")
               .arg(notches)
               .arg(intervals.size())
               .arg(quantile(intervals, 0.5), 0, 'f', 2)
               .arg(quantile(intervals, 0.9), 0, 'f', 2)
               .arg(list ? list->property("contentY").toDouble() - top : 0.0, 0, 'f', 0));
}
