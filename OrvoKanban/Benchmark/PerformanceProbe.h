#pragma once

#include "Client/Cancellation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <atomic>
#include <functional>

class BoardSource;
class QKeyEvent;

// What bench/e2e measures of the running application, asked for through
// environment variables and printed to standard output as "orvo-probe" lines
// of key=value pairs. Nothing of it exists unless a variable asks for it:
//
//   ORVO_KANBAN_REPORT_FIRST_FRAME  1: report the first swapped frame that shows
//                                   cards, with the longest stall of the GUI
//                                   thread since the window's first frame;
//                                   "stop": then stop the process
//                                   (SIGSTOP) so that its memory can be read at
//                                   that moment; "quit": then quit
//   ORVO_KANBAN_PROBE_OPEN=N        open N different cards in turn with Return (the
//                                   board's tickets in their order), each time
//                                   reporting until the page has the document,
//                                   the longest stall of the GUI thread from
//                                   the key press to a second after the page
//                                   has drawn, and the highest resident sizes
//                                   of the process and of its children (the
//                                   page's renderer), and the memory of the
//                                   whole process tree once each closed sheet
//                                   is gone
//   ORVO_KANBAN_PROBE_REFRESH_OPEN=1  after each card opened, refresh its
//                                   ticket and report as for the opening,
//                                   from the refresh until a second after the
//                                   page has drawn the new document: what one
//                                   answer costs an open window
//   ORVO_KANBAN_PROBE_KEYS=N        press N arrow keys, reporting each press to
//                                   the next swapped frame of the board
//   ORVO_KANBAN_PROBE_RELOADS=N     refresh the board automatically N times in
//                                   a row, reporting the memory after the
//                                   tenth and the last and the row-model
//                                   resets of all of them
//   ORVO_KANBAN_PROBE_WHEEL=N       turn the mouse wheel N notches down over
//                                   the first column, one every 16 ms,
//                                   reporting the times between the frames
//                                   swapped meanwhile
//   ORVO_KANBAN_PROBE_PAUSE_MS      pause before each scripted action (1500)
//   ORVO_KANBAN_PROBE_QUIT=1        quit when the scripted actions are done
//   ORVO_KANBAN_PROBE_NO_WARM_UP=1  leave the web engine cold until a card opens
//   ORVO_KANBAN_PROBE_SHOW_AT_ONCE=1  show the board window as soon as it is
//                                   made, not with the first board
class PerformanceProbe : public QObject {
    Q_OBJECT

public:
    // Watches the board window when a variable asks for it; otherwise does nothing.
    static void attachIfRequested(QQuickWindow *board, BoardSource *model);

    // Sum of the proportional set sizes of the process and all its
    // descendants, in KiB; 0 when /proc cannot tell. Another field of
    // smaps_rollup ("Pss_Anon:") gives that part alone.
    [[nodiscard]] static qint64 processTreePssKiB(qint64 pid, const QByteArray &field = "Pss:");
    // The process and all its descendants.
    [[nodiscard]] static QList<qint64> processTree(qint64 pid);
    // Whether the web engine's library is mapped into this process.
    [[nodiscard]] static bool webEngineLoaded();
    // Since the kernel started this process (/proc, 10 ms steps).
    [[nodiscard]] static double millisecondsSinceProcessStart();
    // The wall clock with sub-millisecond digits, comparable across processes.
    [[nodiscard]] static double epochMilliseconds();

private:
    PerformanceProbe(QQuickWindow *board, BoardSource *model);
    QCoro::Task<> run();
    QCoro::Task<bool> pause(int milliseconds);
    QCoro::Task<bool> activate(QQuickWindow *window);
    // The probe's pause, then the board window active; false once either is gone.
    QCoro::Task<bool> pauseOnTheBoard();
    QCoro::Task<> openCards(int count);
    QCoro::Task<bool> refreshOpened(int n, QPointer<QQuickWindow> sheet, QPointer<QObject> controller);
    QCoro::Task<> pressKeys(int count);
    QCoro::Task<> reload(int count);
    QCoro::Task<> turnWheel(int notches);
    void sendKey(QQuickWindow *window, int key);
    static void report(const QString &line);

    QPointer<QQuickWindow> m_board;
    QPointer<BoardSource> m_model;
    CancellationSource m_lifetime;
    int m_pause = 1500;
    bool m_refreshOpened = false;
};

// The next swapped frame of a window that was prepared after arm(): a frame
// counts only when its scene was taken (after animating, just before the
// render thread synchronises) while armed and, optionally, when the condition
// holds then. Works with the threaded and the basic render loop.
// Passes on a signal named by its signature, of an object whose class this
// library does not link (the preview's controller lives in its own module).
class SignalRelay : public QObject {
    Q_OBJECT

public:
    SignalRelay(QObject *sender, const char *signal, QObject *parent);

Q_SIGNALS:
    void relayed();
};

class FrameClock : public QObject {
    Q_OBJECT

public:
    explicit FrameClock(QQuickWindow *window);

    // The condition runs on the GUI thread with the frame's items in place.
    void arm(std::function<bool()> condition = {});

Q_SIGNALS:
    // Steady-clock nanoseconds and wall-clock milliseconds of the swap.
    void presented(qint64 steadyNanoseconds, double epochMilliseconds);

private:
    QPointer<QQuickWindow> m_window;
    std::function<bool()> m_condition;
    std::atomic<bool> m_armed = false;
    std::atomic<bool> m_taken = false;
};
