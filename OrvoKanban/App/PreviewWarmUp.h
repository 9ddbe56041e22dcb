#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

class BoardSource;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class QTimer;

// Starts the web engine in idle time once the board window shows its first
// board, so that opening the first card waits no longer than opening a later
// one: the engine's browser side, its helper processes and the page's files
// are then ready. A preview of its own, in no window, loads the page and
// renders one line, then goes; what an opened card shows is never touched.
//
// Idle means: the first load of the board has ended and the window has drawn
// no frame for a while, so the board's cards are on screen and nothing moves.
// The first frame after the load is not enough: it may be one the renderer
// had already begun, and the cards come in the frame after it.
//
// It also loads the ticket window's types, which the board window leaves to
// the first card opened.
//
// Until it runs nothing of the web engine exists: its libraries are not
// loaded, and no profile, page or helper process is made on the way to the
// first board.
class PreviewWarmUp : public QObject {
    Q_OBJECT
    // For the benchmark's probe, which does not link this class.
    Q_PROPERTY(bool finished READ finished NOTIFY done)
    Q_PROPERTY(bool warmed READ warmed NOTIFY done)

public:
    PreviewWarmUp(QQmlEngine *engine, QQuickWindow *board, BoardSource *model);
    ~PreviewWarmUp() override;

    [[nodiscard]] bool started() const { return m_started; }
    [[nodiscard]] bool finished() const { return m_finished; }
    // The page loaded and rendered; false when it could not (no page, no engine).
    [[nodiscard]] bool warmed() const { return m_warmed; }

Q_SIGNALS:
    // The page rendered, or could not be made; either way the preview goes.
    void done();

private Q_SLOTS:
    void rendered();

private:
    void loadingChanged();
    void start();
    void finish(bool warmed);

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_board;
    QPointer<BoardSource> m_model;
    QPointer<QQuickItem> m_preview;
    std::unique_ptr<QQmlComponent> m_ticketWindow;
    QTimer *m_quiet = nullptr;
    bool m_started = false;
    bool m_finished = false;
    bool m_warmed = false;
};
