#include "PreviewWarmUp.h"

#include "Logging/LoggingCategories.h"
#include "Models/BoardSource.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace {

// How long the board window must draw nothing before the engine starts.
constexpr int quietMilliseconds = 500;
// A page that never loads (no bundle, a broken install) must not keep the
// preview alive for the whole run.
constexpr int giveUpMilliseconds = 30000;

} // namespace

PreviewWarmUp::PreviewWarmUp(QQmlEngine *engine, QQuickWindow *board, BoardSource *model)
    : QObject(board), m_engine(engine), m_board(board), m_model(model), m_quiet(new QTimer(this))
{
    m_quiet->setSingleShot(true);
    m_quiet->setInterval(quietMilliseconds);
    connect(m_quiet, &QTimer::timeout, this, &PreviewWarmUp::start);
    if (engine && board && model)
        connect(model, &BoardSource::loadingChanged, this, &PreviewWarmUp::loadingChanged);
}

PreviewWarmUp::~PreviewWarmUp()
{
    delete m_preview;
}

void PreviewWarmUp::loadingChanged()
{
    if (m_started || !m_model || m_model->loading() || !m_board)
        return;
    // The first load ended (the board, its error or the connection dialog is
    // up): from now on every frame the window draws puts the start off.
    disconnect(m_model, &BoardSource::loadingChanged, this, nullptr);
    connect(m_board, &QQuickWindow::frameSwapped, m_quiet, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    m_quiet->start();
}

void PreviewWarmUp::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_board)
        disconnect(m_board, &QQuickWindow::frameSwapped, m_quiet, nullptr);
    if (!m_engine) {
        finish(false);
        return;
    }
    // The ticket window's types, loaded now rather than with the first card.
    m_ticketWindow = std::make_unique<QQmlComponent>(
        m_engine, QUrl(QStringLiteral("qrc:/OrvoKanban/Views/Ticket/OpenedTicketSheet.qml")));
    // Loads the preview's module, and with it the web engine.
    QQmlComponent component(m_engine, QUrl(QStringLiteral("qrc:/OrvoKanban/Views/Ticket/WarmUpPreview.qml")));
    // Qt 6.4 crashes making an object of a component that did not load (the
    // module missing from a broken install).
    if (!component.isReady()) {
        qCWarning(lcPreview, "the preview could not be made: %s", qUtf8Printable(component.errorString()));
        finish(false);
        return;
    }
    QObject *object
        = component.createWithInitialProperties({ { QStringLiteral("format"), QStringLiteral("markdown") },
            { QStringLiteral("source"), QStringLiteral("**Orvo Kanban**") } });
    m_preview = qobject_cast<QQuickItem *>(object);
    // The controller's class is the module's, which this library does not
    // link: its signal is named.
    auto *controller = m_preview ? m_preview->property("controller").value<QObject *>() : nullptr;
    if (!controller) {
        delete object;
        finish(false);
        return;
    }
    m_preview->setParent(this);
    connect(controller, SIGNAL(documentRendered()), this, SLOT(rendered()));
    QTimer::singleShot(giveUpMilliseconds, this, [this] { finish(false); });
}

void PreviewWarmUp::rendered()
{
    finish(true);
}

void PreviewWarmUp::finish(bool warmed)
{
    if (m_finished)
        return;
    m_finished = true;
    m_warmed = warmed;
    if (m_preview)
        m_preview->deleteLater();
    Q_EMIT done();
}
