/*
 * Walks the trees of QML items to find, press and inspect controls, and brings a whole signed-in
 * application up and down around them. Start-up runs in a fixed order: the service, then the
 * preferences and session files that need its address, then the application, then its board
 * window. SignedInWindow keeps the result in m_app and m_window; startSignedIn() fills them,
 * showBoard() and activateWindow() work on them, and restartApp() and stopApp() replace or clear
 * them. The waits run the event loop, so the application goes on working while a test blocks.
 */
#include "GuiTest.h"

#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "FakeOrvo.h"
#include "Models/BoardSource.h"

#include <QAccessible>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Receives what a page script evaluates to.
class Probe : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QVariant value;
    bool done = false;
    Q_INVOKABLE void take(const QVariant &result)
    {
        // The value goes in before the flag, since evaluateInPage() reads it as soon as done is
        // true.
        value = result;
        done = true;
    }
};

// One list for both ends of BrowserStandIn's life, so that whatever scheme it takes over it also
// gives back.
constexpr const char *browserSchemes[] = { "https", "http", "mailto" };

} // namespace

namespace GuiTest {

// Depth first, a parent before its children, so the outermost match on a branch wins. Hidden items
// are offered to match as well; a caller that wants visible ones must test for it.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, match))
            return found;
    }
    return nullptr;
}

QQuickItem *itemWithText(QQuickWindow *window, const QString &text)
{
    // An item without a text property reads as the empty string, so an empty text would match the
    // first visible item of that sort.
    return findItem(window->contentItem(),
        [&](QQuickItem *item) { return item->isVisible() && item->property("text").toString() == text; });
}

bool flushRendererTextures()
{
    // Exposing the window alone need not have drawn anything yet; the grab forces the frame.
    QQuickWindow window;
    window.resize(10, 10);
    window.show();
    return QTest::qWaitForWindowExposed(&window) && !window.grabWindow().isNull();
}

void useOffscreenDesktop(const QTemporaryDir &folder)
{
    qputenv("QT_QUICK_BACKEND", "software");
    QFile config(folder.filePath(QStringLiteral("screens.json")));
    if (config.open(QIODevice::WriteOnly))
        config.write("{\"screens\":[{\"name\":\"Desktop\",\"x\":0,\"y\":0,\"width\":1920,\"height\":1200,"
                     "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}");
    // Closed here so that the whole description is on disk before the platform plugin reads it.
    // The folder must last until then.
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
}

void clickButton(QQuickWindow *window, const QString &text)
{
    // The text may belong to a label inside the button, so the search climbs from there to the
    // nearest ancestor that is a button.
    QQuickItem *item = itemWithText(window, text);
    while (item && !item->inherits("QQuickAbstractButton"))
        item = item->parentItem();
    QVERIFY2(item, qPrintable(text));
    // Emits the signal itself; no mouse event is sent, so the button's position and what covers it
    // play no part.
    QMetaObject::invokeMethod(item, "clicked");
}

QQuickWindow *otherWindow(QQuickWindow *board)
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        if (w != board && w->isVisible())
            return qobject_cast<QQuickWindow *>(w);
    }
    return nullptr;
}

QObject *dialogTitled(QQuickWindow *window, const QString &title)
{
    // Dialogs are objects rather than visual items, so findItem() would not meet them; the object
    // tree is searched instead. The class is matched by name, which needs no private Qt header.
    for (QObject *o : window->findChildren<QObject *>()) {
        if (o->inherits("QQuickDialog") && o->property("title").toString() == title)
            return o;
    }
    return nullptr;
}

QQuickItem *popupItemOf(QObject *dialog)
{
    // Climbs from the content to the item directly under the overlay, which takes in the dialog's
    // frame and title. When no overlay is above it, the topmost ancestor is returned.
    auto *item = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
    while (item && item->parentItem() && !item->parentItem()->inherits("QQuickOverlay"))
        item = item->parentItem();
    return item;
}

bool imagesLoaded(QQuickItem *item)
{
    // Only status 2 holds the answer back: an image that failed to load counts as finished, so a
    // wait on this does not hang on it.
    if (item->isVisible() && item->inherits("QQuickImageBase")
        && item->property("status").toInt() == 2 /* Loading */)
        return false;
    for (QQuickItem *child : item->childItems()) {
        if (!imagesLoaded(child))
            return false;
    }
    return true;
}

void focusBoard(QQuickWindow *window)
{
    QQuickItem *board = findItem(window->contentItem(), [](QQuickItem *item) {
        // The board is known by its accessible role and name; items without an accessible
        // interface give null here and are passed over.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(item);
        return a && a->role() == QAccessible::List && a->text(QAccessible::Name) == QLatin1String("Board");
    });
    QVERIFY(board);
    board->forceActiveFocus(Qt::MouseFocusReason);
    window->requestActivate();
    QTRY_VERIFY(window->isActive());
}

bool saveScreenshot(QQuickWindow *window, const QString &name)
{
    const QString folder = QDir::currentPath() + QStringLiteral("/screenshots/");
    // A null window becomes a null image, which the check below turns into false.
    const QImage image = window ? window->grabWindow() : QImage();
    return QDir().mkpath(folder) && !image.isNull() && image.save(folder + name + QStringLiteral(".png"));
}

QVariant evaluateInPage(QQuickItem *preview, const QString &script)
{
    if (!preview)
        return {};
    // Lives with the page's view, and with it the context the answer's
    // callback looks its names up in: an answer after a timed-out wait still
    // finds both.
    auto *probe = new Probe(preview);
    auto *context = new QQmlContext(qmlContext(preview), probe);
    context->setContextProperty(QStringLiteral("probe"), probe);
    // Passed as a property rather than pasted into the expression, so quotes and line breaks in
    // the script need no escaping.
    context->setContextProperty(QStringLiteral("script"), script);
    auto *expression = new QQmlExpression(context, preview,
        QStringLiteral("webView.runJavaScript(script, function (r) { probe.take(r) })"), probe);
    // Only starts the script; the page answers later through the callback, hence the wait of up to
    // 10 seconds.
    expression->evaluate();
    if (expression->hasError() || !QTest::qWaitFor([&] { return probe->done; }, 10000))
        return {};
    QVariant value = probe->value;
    // The context and the expression are children of the probe and go with it, so the value is
    // copied out first.
    delete probe;
    return value;
}

QString signInHome(const IsolatedHome &home, FakeOrvo &service)
{
    QDir().mkpath(home.filePath("config/Orvo Kanban"));
    QFile preferences(home.filePath("config/Orvo Kanban/preferences.json"));
    if (!preferences.open(QIODevice::WriteOnly))
        return {};
    QUrl site = service.apiURL();
    // Dropping the path leaves the bare origin, which is where the site is served.
    site.setPath({});
    // Both addresses go through one arg() call: with two calls in a row, a percent sequence in the
    // first address could be taken for a placeholder by the second.
    preferences.write(
        QStringLiteral("{\"apiURL\":\"%1\",\"websiteURL\":\"%2\",\"backlogID\":53,\"pageSize\":10,"
                       "\"timeout\":30.0,\"hideDone\":false}")
            .arg(service.apiURL().toString(), site.toString())
            .toUtf8());
    preferences.close();
    QFile session(home.filePath("session.json"));
    if (!session.open(QIODevice::WriteOnly))
        return {};
    session.write(service.sessionText().toUtf8());
    return session.fileName();
}

QQuickWindow *startSignedIn(const IsolatedHome &home, FakeOrvo &service, std::unique_ptr<OrvoKanbanApp> &app)
{
    // First, because the address written into the preferences is known only once the service has
    // its port.
    if (!service.start())
        return nullptr;
    const QString session = signInHome(home, service);
    if (session.isEmpty())
        return nullptr;
    // Owned by the caller from here on, even when a later step returns null.
    app = std::make_unique<OrvoKanbanApp>(QStringList { "orvo-kanban", "--session-file", session });
    if (!app->openWindow())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::topLevelWindows().value(0));
    return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

namespace {

// Returns a value only so that it can run in Application's initialiser list, ahead of the
// application object.
bool prepareApplication(const QTemporaryDir &screens)
{
    // Exact comparison: a platform value that already carries options of its own is left as it is.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        useOffscreenDesktop(screens);
    OrvoKanbanApp::prepareWebEngine();
    return true;
}

} // namespace

Application::Application(int &argc, char **argv)
    : m_prepared(prepareApplication(m_screens)), m_app(argc, argv)
{
    // Must come before any QML with controls is loaded, as the style cannot change after that.
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

} // namespace GuiTest

// Defined here, where OrvoKanbanApp is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
SignedInWindow::SignedInWindow() = default;
SignedInWindow::~SignedInWindow() = default;

bool SignedInWindow::startSignedIn()
{
    m_window = GuiTest::startSignedIn(m_home, m_service, m_app);
    return m_window != nullptr;
}

bool SignedInWindow::showBoard()
{
    if (!m_app)
        return false;
    // An exception from the start-up task leaves through this call, so the test sees it instead of
    // a plain false.
    Await::result(m_app->bootstrap());
    return QTest::qWaitFor([this] { return GuiTest::itemWithText(m_window, QStringLiteral("To Do")); })
        && QTest::qWaitFor([this] { return !m_app->boardSource().loading(); });
}

bool SignedInWindow::activateWindow()
{
    if (!m_window)
        return false;
    m_window->requestActivate();
    return QTest::qWaitFor([this] { return m_window->isActive(); });
}

bool SignedInWindow::restartApp()
{
    m_app.reset();
    // No event loop is running at this point to carry out deleteLater() calls, so the old
    // application's are carried out before a new one starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_app = std::make_unique<OrvoKanbanApp>(QStringList { QStringLiteral("orvo-kanban") });
    if (!m_app->openWindow())
        return false;
    m_window = m_app->boardWindow();
    return m_window && QTest::qWaitForWindowExposed(m_window);
}

bool SignedInWindow::stopApp()
{
    m_app.reset();
    m_window = nullptr;
    // The windows must really be gone before the frame drawn next, since that frame is what frees
    // their textures.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return GuiTest::flushRendererTextures();
}

BrowserStandIn::BrowserStandIn()
{
    // Qt calls the slot by its name, so "open" here must match the slot's name in the class.
    for (const char *scheme : browserSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

BrowserStandIn::~BrowserStandIn()
{
    // Without this, Qt would keep sending these schemes to an object that no longer exists.
    for (const char *scheme : browserSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

#include "GuiTest.moc"
