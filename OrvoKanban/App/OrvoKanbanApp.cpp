#include "OrvoKanbanApp.h"

#include "AppTranslations.h"
#include "Benchmark/PerformanceProbe.h"
#include "CjkFallback.h"
#include "Errors/DisplayableError.h"
#include "FreedesktopNotifier.h"
#include "Logging/LoggingCategories.h"
#include "MenuAccessible.h"
#include "Models/AppPreferences.h"
#include "Models/AppUpdateModel.h"
#include "Models/BoardContent.h"
#include "Models/BoardModel.h"
#include "Models/BoardSource.h"
#include "PreviewWarmUp.h"
#include "SavedBoards/SavedBoardStore.h"
#include "Storage/AppFolders.h"
#include "Storage/ConnectionSettings.h"
#include "Storage/Preferences.h"
#include "SystemPackage.h"
#include "TicketNotifications.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

OrvoKanbanApp::OrvoKanbanApp(QStringList arguments, QObject *parent)
    : OrvoKanbanApp(std::move(arguments), BoardStores::standard(), parent)
{
}

OrvoKanbanApp::OrvoKanbanApp(QStringList arguments, BoardStores stores, QObject *parent)
    : QObject(parent), m_arguments(std::move(arguments))
{
    // Before any text is made.
    AppTranslations::install();
    MenuAccessible::install();
    // Before any window lays out text.
    CjkFallback::keepBoldBold();
    const PreferencesStore &preferences = *stores.preferences;
    const bool hideDone = Preferences::value<"hideDone">(preferences);
    m_model = new BoardModel(
        std::nullopt, hideDone, ConnectionSettings::load(preferences), {}, std::move(stores), this);
    // Without a data folder (no home at all) the board works without saved copies.
    const bool savesBoards = !QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).isEmpty();
    if (savesBoards)
        m_model->source().setSavedBoardStore(std::make_shared<SavedBoardStore>(
            QUrl::fromLocalFile(AppFolders::applicationSupport() + u'/' + SavedBoardStore::fileName)));
    m_updates = AppUpdateModel::live(
        AppUpdateModel::buildInformation(), SystemPackage::installedThisProgram(), this);
    m_notifier = new FreedesktopNotifier(QStringLiteral(ORVO_KANBAN_APP_ID), this);
    m_notifications
        = new TicketNotifications(&m_model->source(), m_notifier, PreferencesStore::standard(), this);
    qCDebug(lcApp, "started, done column %s, saved boards %s", hideDone ? "hidden" : "shown",
        savesBoards ? "on" : "off");
    qCDebug(lcApp, "updates: %s, %s", m_updates->hasFeed() ? "a feed" : "no feed",
        m_updates->packaged() ? "installed from the package" : "not installed from a package");
}

OrvoKanbanApp::~OrvoKanbanApp()
{
    m_startup.cancel();
    // The window goes before the models it shows.
    m_engine.reset();
}

bool OrvoKanbanApp::start()
{
    // The board's request goes out before the window's views are made: its
    // connection is then set up while they are built, not after.
    bootstrap(m_startup.token());
    // The benchmark's way to see what waiting for the first board saves.
    const bool atOnce = qEnvironmentVariableIntValue("ORVO_KANBAN_PROBE_SHOW_AT_ONCE") == 1;
    if (!openWindow(atOnce ? Showing::AtOnce : Showing::WithTheFirstBoard))
        return false;
    warmUpPreviewWhenIdle();
    return true;
}

bool OrvoKanbanApp::openWindow(Showing showing)
{
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // The preview's module, loaded from there when the first ticket opens.
    m_engine->addImportPath(AppFolders::qmlModulesPath());
    // The views' own module is compiled in: its qmldir, which names the views
    // of every folder, is in the resources.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    m_engine->setInitialProperties({ { QStringLiteral("boardModel"), QVariant::fromValue(m_model) },
        { QStringLiteral("updateModel"), QVariant::fromValue(m_updates) } });
    QElapsedTimer loading;
    loading.start();
    m_engine->load(QUrl(QStringLiteral("qrc:/OrvoKanban/Views/Board/Main.qml")));
    if (m_engine->rootObjects().isEmpty()) {
        qCDebug(lcApp, "the board window did not load");
        return false;
    }
    qCDebug(lcApp, "board window made in %lld ms", loading.elapsed());
    followBoardWithPreferences();
    QQuickWindow *window = boardWindow();
    if (!window)
        return false;
    PerformanceProbe::attachIfRequested(window, &m_model->source());
    m_notifications->setWindow(window);
    if (showing == Showing::WithTheFirstBoard)
        showWithTheFirstBoard(window);
    else
        window->show();
    return true;
}

BoardContent &OrvoKanbanApp::boardContent() const
{
    return m_model->content();
}

BoardHighlight &OrvoKanbanApp::boardHighlight() const
{
    return m_model->highlight();
}

BoardSource &OrvoKanbanApp::boardSource() const
{
    return m_model->source();
}

void OrvoKanbanApp::showWithTheFirstBoard(QQuickWindow *window)
{
    const auto boardIsIn = [model = QPointer<BoardSource>(&m_model->source())] {
        return !model || !model->loading() || model->showingSavedBoard();
    };
    if (boardIsIn()) {
        window->show();
        return;
    }
    // Lives until the window shows; the window's first frame then lays out the cards at once.
    auto *waiting = new QObject(window);
    const auto show = [window, waiting] {
        if (!window->isVisible())
            window->show();
        waiting->deleteLater();
    };
    const auto showWhenIn = [boardIsIn, show] {
        if (boardIsIn())
            show();
    };
    connect(m_model, &BoardModel::loadingChanged, waiting, showWhenIn);
    connect(m_model, &BoardModel::savedBoardChanged, waiting, showWhenIn);
    // A slow service: the window shows its loading state instead.
    QTimer::singleShot(m_showDeadline, waiting, show);
}

void OrvoKanbanApp::followBoardWithPreferences()
{
    auto *preferences
        = m_engine->singletonInstance<AppPreferences *>(qmlTypeId("OrvoKanban", 1, 0, "AppPreferences"));
    if (!preferences)
        return;
    const auto follow = [preferences, source = &m_model->source()] {
        preferences->setScope(PreferenceScope::of(source->settings().apiURL,
            source->content().signedInEmail().value_or(QString()), source->settings().backlogID));
    };
    follow();
    QObject::connect(m_model, &BoardModel::settingsChanged, preferences, follow);
    QObject::connect(m_model, &BoardModel::signedInEmailChanged, preferences, follow);
}

QQuickWindow *OrvoKanbanApp::boardWindow() const
{
    return m_engine && !m_engine->rootObjects().isEmpty()
        ? qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst())
        : nullptr;
}

void OrvoKanbanApp::warmUpPreviewWhenIdle()
{
    // The benchmark's way to see what the warm-up saves.
    if (qEnvironmentVariableIntValue("ORVO_KANBAN_PROBE_NO_WARM_UP") == 1)
        return;
    if (QQuickWindow *window = boardWindow())
        new PreviewWarmUp(m_engine.get(), window, &m_model->source());
}

std::optional<QString> OrvoKanbanApp::sessionFileArgument(const QStringList &arguments)
{
    const qsizetype option = arguments.indexOf(QStringLiteral("--session-file"));
    if (option < 0 || option + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(option + 1);
}

QCoro::Task<> OrvoKanbanApp::bootstrap(CancellationToken cancel)
{
    // Where the session comes from, never what it holds.
    qCDebug(lcApp, "session from %s",
        sessionFileArgument(m_arguments) ? "a session file" : "the credential store");
    if (const std::optional<QString> path = sessionFileArgument(m_arguments)) {
        if (const std::optional<QString> refused = signInFromFile(*path)) {
            // The session asked for is not there: signing in with the stored
            // one, perhaps another account's, would hide that. The board waits
            // for the connection dialog, and whoever started the program from a
            // terminal or a script reads why.
            std::fprintf(stderr, "orvo-kanban: %s\n", qUtf8Printable(*refused));
            std::fflush(stderr);
            m_model->source().refuseSession(*refused);
            co_return;
        }
    }
    co_await m_model->refresh(false, std::move(cancel));
}

std::optional<QString> OrvoKanbanApp::signInFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("OrvoKanbanApp", "Could not read the session file “%1”: %2")
            .arg(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QCoreApplication::translate("OrvoKanbanApp", "Could not read the session file “%1”: %2")
            .arg(path, file.errorString());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QCoreApplication::translate(
            "OrvoKanbanApp", "Could not read the session file “%1”: it is not UTF-8 text.")
            .arg(path);
    try {
        m_model->connect(text);
    } catch (const std::exception &error) {
        return messageOf(error);
    }
    return std::nullopt;
}

void OrvoKanbanApp::prepareRendering()
{
    // Every window keeps its small pictures (the icons) in one texture that is
    // sized by the window: 2048 x 1024 pixels for the board, 2048 x 2048 for
    // the detail window, 8 and 16 MB of memory under software OpenGL for a few
    // icons. 512 x 512 holds them all; larger pictures get textures of their own.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH") && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }
}

void OrvoKanbanApp::prepareWebEngine()
{
    // Chromium refuses to start as root with its sandbox on; only then is it switched off.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The page's accessibility tree follows Qt's own: Chromium builds it
    // while Qt's bridge to assistive technology is active (a screen reader or
    // the desktop's accessibility switch on its bus, or
    // QT_LINUX_ACCESSIBILITY_ALWAYS_ON), from the moment it becomes active,
    // and not at all otherwise, where it would only cost memory and time.
    // Qt 6.4's web engine leaves it off on Linux unless asked like this.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // What QtWebEngineQuick::initialize() asks of the application before its
    // object exists, without loading the web engine: the web views share the
    // OpenGL contexts of the windows, and the scene graph draws with OpenGL
    // (or another API the web views can share). The preview's module, which
    // links the web engine, is loaded when the first ticket opens; it
    // registers the preview's URL scheme then, before the first profile.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    const QSGRendererInterface::GraphicsApi api = QQuickWindow::graphicsApi();
    if (api != QSGRendererInterface::OpenGL && api != QSGRendererInterface::Vulkan
        && api != QSGRendererInterface::Metal && api != QSGRendererInterface::Direct3D11)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
}
