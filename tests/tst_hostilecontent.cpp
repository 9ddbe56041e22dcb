#include "App/OrvoKanbanApp.h"
#include "Await.h"
#include "Client/OrvoClient.h"
#include "Client/SessionCredential.h"
#include "Detail/CommentDocument.h"
#include "FakeOrvo.h"
#include "GuiTest.h"
#include "Models/AttachmentImageStore.h"
#include "Models/BoardHighlight.h"
#include "Preview/MarkdownPreviewController.h"
#include "Preview/PreviewImageHandler.h"
#include "Storage/ImageDiskCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMutex>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebEngineNavigationRequest>
#include <QWebEngineScript>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <array>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(OrvoKanbanPlugin)

namespace {

// What a payload runs if it ever gets to run: a global the test reads back,
// then the marker the test planted in the page (it logs and calls the bridge).
constexpr auto canaryScript = "top.__pwned=1,top.__c&&top.__c()";
constexpr auto canaryMark = "orvo-hostile-canary-ran";

// Planted before any script of the page runs, in the page's own world: the
// marker, a count of the real clicks and the policy's refusals.
const QString probeScript = QStringLiteral(R"JS(
(function () {
  if (window.__probe) return;
  var probe = { ran: 0, clicks: 0, violations: [] };
  Object.defineProperty(window, '__probe', { value: probe });
  Object.defineProperty(window, '__c', { value: function () {
    probe.ran += 1;
    console.log('%1');
    try { window.orvoBridge.native.loadComments('loadMore'); } catch (e) {}
    return 1;
  } });
  window.addEventListener('click', function (e) { if (e.isTrusted) probe.clicks += 1; }, true);
  document.addEventListener('securitypolicyviolation', function (e) {
    probe.violations.push(e.violatedDirective + ' ' + e.blockedURI);
  });
})();
)JS")
                                .arg(QLatin1String(canaryMark));

// One case of the corpus in tests/hostile.
struct HostileCase {
    QString category;
    QString name;
    QString text;
};

QList<HostileCase> readCorpus()
{
    QList<HostileCase> cases;
    const QDir folder(QStringLiteral(HOSTILE_CORPUS));
    for (const QString &fileName : folder.entryList({ QStringLiteral("*.txt") }, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(fileName));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString category = QFileInfo(fileName).completeBaseName();
        std::optional<HostileCase> current;
        const auto finish = [&] {
            if (!current)
                return;
            while (current->text.endsWith(u'\n'))
                current->text.chop(1);
            cases.append(*current);
        };
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            if (line.startsWith(QLatin1String("=== "))) {
                finish();
                current = HostileCase { category, line.mid(4).trimmed(), {} };
            } else if (current) {
                current->text += line + u'\n';
            }
        }
        finish();
    }
    return cases;
}

// A loopback server nothing may ever contact: not the page, not the app.
class UntouchableServer : public QObject {
    Q_OBJECT
public:
    bool listen()
    {
        connect(&m_server, &QTcpServer::newConnection, this, &UntouchableServer::accept);
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // One entry per connection: what it sent first, or "connection".
    QStringList contacts;

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            const qsizetype index = contacts.size();
            contacts.append(QStringLiteral("connection"));
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, index] {
                if (index < contacts.size())
                    contacts[index]
                        = QString::fromLatin1(socket->readAll().left(100).toPercentEncoding(" /:.?=&"));
                socket->abort();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer m_server;
};

// Every request the web engine makes for a profile, before it is made.
class RequestLog : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QMutexLocker lock(&m_mutex);
        m_urls.append(info.requestUrl());
    }
    [[nodiscard]] QList<QUrl> urls() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_urls;
    }
    void clear()
    {
        const QMutexLocker lock(&m_mutex);
        m_urls.clear();
    }

private:
    mutable QMutex m_mutex;
    QList<QUrl> m_urls;
};

// The previews of one engine share a profile, and a profile has one
// interceptor: this one hands every request of the profile to each watch's log.
class RequestFanOut : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    static RequestFanOut *of(QQuickWebEngineProfile *profile)
    {
        auto *fanOut = profile->findChild<RequestFanOut *>(QString(), Qt::FindDirectChildrenOnly);
        if (!fanOut) {
            fanOut = new RequestFanOut(profile);
            profile->setUrlRequestInterceptor(fanOut);
        }
        return fanOut;
    }

    void add(RequestLog *log)
    {
        const QMutexLocker lock(&m_mutex);
        m_logs.append(log);
    }
    void remove(RequestLog *log)
    {
        const QMutexLocker lock(&m_mutex);
        m_logs.removeAll(log);
    }
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QMutexLocker lock(&m_mutex);
        for (RequestLog *log : std::as_const(m_logs))
            log->interceptRequest(info);
    }

private:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    QMutex m_mutex;
    QList<RequestLog *> m_logs;
};

// The view's signals that ask the application for more than the page: a
// window, a dialog, a download, a permission, a certificate; and a crash.
constexpr const char *viewRequests[] = { "newWindowRequested", "javaScriptDialogRequested",
    "authenticationDialogRequested", "fileDialogRequested", "colorDialogRequested", "fullScreenRequested",
    "registerProtocolHandlerRequested", "featurePermissionRequested", "printRequested",
    "selectClientCertificate", "certificateError", "renderProcessTerminated", "contextMenuRequested",
    "fileSystemAccessRequested", "quotaRequested" };
constexpr const char *profileRequests[] = { "downloadRequested", "presentNotification" };

QMetaMethod signalNamed(const QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.name() == name)
            return method;
    }
    return {};
}

// What one preview page does, as the test sees it from outside the page:
// every request of its profile, every navigation with the decision taken, its
// console, the bridge's signals and every request for more than the page.
class PageWatch : public QObject {
    Q_OBJECT
public:
    struct Navigation {
        QUrl url;
        bool mainFrame = false;
        int type = 0;
        bool accepted = true;
    };

    explicit PageWatch(QQuickItem *preview)
        : preview(preview),
          controller(preview->property("controller").value<MarkdownPreviewController *>()),
          webView(preview->property("webView").value<QObject *>()),
          loadMore(preview, SIGNAL(loadMoreComments())),
          navigate(preview, SIGNAL(navigateTicket(int))),
          images(preview, SIGNAL(imagesChosen(QVariant)))
    {
        if (!controller || !webView)
            return;
        fanOut = RequestFanOut::of(controller->profile());
        fanOut->add(&requests);
        QWebEngineScript probe;
        probe.setName(QStringLiteral("hostile-probe"));
        probe.setSourceCode(probeScript);
        probe.setInjectionPoint(QWebEngineScript::DocumentCreation);
        probe.setWorldId(QWebEngineScript::MainWorld);
        auto *scripts = controller->profile()->property("userScripts").value<QObject *>();
        installed = scripts && QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, probe));
        installed = installed
            && connect(webView, SIGNAL(navigationRequested(QWebEngineNavigationRequest *)), this,
                SLOT(navigation(QWebEngineNavigationRequest *)));
        const QMetaMethod consoleSignal = signalNamed(webView, "javaScriptConsoleMessage");
        console = std::make_unique<QSignalSpy>(webView, consoleSignal);
        installed = installed && console->isValid();
        for (const char *name : viewRequests)
            spy(webView, name);
        for (const char *name : profileRequests)
            spy(controller->profile(), name);
    }

    ~PageWatch() override
    {
        // The shared profile outlives this page.
        if (fanOut)
            fanOut->remove(&requests);
    }

    void reset()
    {
        requests.clear();
        navigations.clear();
        console->clear();
        for (auto &[name, spy] : raised)
            spy->clear();
        loadMore.clear();
        navigate.clear();
        images.clear();
    }

    [[nodiscard]] QStringList consoleMessages() const
    {
        QStringList messages;
        for (const QList<QVariant> &arguments : std::as_const(*console))
            messages.append(arguments.value(1).toString());
        return messages;
    }

    [[nodiscard]] QStringList watchedRequests() const
    {
        QStringList names;
        for (const auto &[name, spy] : raised)
            names.append(QString::fromLatin1(name));
        return names;
    }

    // The names of the requests for more than the page that were made.
    [[nodiscard]] QStringList raisedRequests() const
    {
        QStringList names;
        for (const auto &[name, spy] : raised) {
            if (!spy->isEmpty())
                names.append(QString::fromLatin1(name));
        }
        return names;
    }

    QPointer<QQuickItem> preview;
    QPointer<MarkdownPreviewController> controller;
    QPointer<QObject> webView;
    QPointer<RequestFanOut> fanOut;
    bool installed = false;
    RequestLog requests;
    QList<Navigation> navigations;
    std::unique_ptr<QSignalSpy> console;
    QSignalSpy loadMore;
    QSignalSpy navigate;
    QSignalSpy images;

public Q_SLOTS:
    // Runs after the view's own handler has decided.
    void navigation(QWebEngineNavigationRequest *request)
    {
        const QVariant action = request->property("action");
        navigations.append({ request->url(), request->isMainFrame(), int(request->navigationType()),
            !action.isValid() || action.toInt() == 0 });
    }

private:
    void spy(QObject *object, const char *name)
    {
        const QMetaMethod method = signalNamed(object, name);
        if (!method.isValid())
            return; // not in this version of the engine
        auto spy = std::make_unique<QSignalSpy>(object, method);
        if (spy->isValid())
            raised.emplace_back(name, std::move(spy));
    }

    std::vector<std::pair<const char *, std::unique_ptr<QSignalSpy>>> raised;
};

// The rendered content met by a user: the real mouse over the elements in
// view, a real click on what is there to be clicked (links, image-map areas,
// images, disclosure summaries); then, from script, every event a handler
// could wait for on every element, out of view too, focus and clicks.
struct Interaction {
    int hovers = 0;
    int clicks = 0;
    // Real and scripted clicks on images, each of which may open the viewer.
    int imageClicks = 0;
};

Interaction realInput(QQuickWindow *window, QQuickItem *preview, bool clickImages, int most = 1000)
{
    Interaction done;
    const QString targets = GuiTest::evaluateInPage(preview, QStringLiteral(R"JS(
(function () {
  // One hover and one click per kind of target over the whole run: a kind
  // is the element with the names of its attributes and, for a click, the
  // scheme of its address, which is all the page's policy looks at. Every
  // real event costs the engine time, a rejected navigation most of all.
  var seen = {}, out = [];
  var hovered = window.__hoveredKinds = window.__hoveredKinds || {};
  var kinds = window.__clickedKinds = window.__clickedKinds || {};
  function kind(e, schemes) {
    var parts = [];
    Array.prototype.forEach.call(e.attributes, function (a) {
      var scheme = schemes && /^(href|src)$/.test(a.name)
        ? (/^\s*([a-z][a-z0-9+.-]*):/i.exec(a.value) || [0, '-'])[1] : '';
      parts.push(a.name + (scheme ? '=' + scheme.toLowerCase() : ''));
    });
    return e.localName + ' ' + parts.sort().join(' ');
  }
  window.__kind = function (e) { return kind(e, true); };
  document.querySelectorAll('#content *').forEach(function (e) {
    var r = e.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) return;
    var x = Math.floor(r.left + r.width / 2), y = Math.floor(r.top + r.height / 2);
    if (x < 0 || y < 0 || x >= innerWidth || y >= innerHeight || seen[x + ',' + y]) return;
    seen[x + ',' + y] = true;
    var hit = document.elementFromPoint(x, y);
    if (!hit) return;
    var hover = !hovered[kind(hit, false)];
    hovered[kind(hit, false)] = true;
    var target = hit.closest('img, a, area, summary');
    var click = !!target && !kinds[kind(target, true)];
    if (click) kinds[kind(target, true)] = true;
    if (hover || click) out.push([x, y, hover ? 1 : 0, click ? 1 : 0, hit.closest('img') ? 1 : 0]);
  });
  return JSON.stringify(out);
})()
)JS"))
                                .toString();
    const QJsonArray all = QJsonDocument::fromJson(targets.toUtf8()).array();
    for (qsizetype i = 0; i < all.size() && i < most; ++i) {
        const QJsonArray target = all.at(i).toArray();
        const QPoint point
            = preview->mapToScene(QPointF(target.at(0).toInt(), target.at(1).toInt())).toPoint();
        const bool hover = target.at(2).toInt() == 1;
        const bool click = target.at(3).toInt() == 1;
        const bool image = target.at(4).toInt() == 1;
        if (hover || click) {
            QTest::mouseMove(window, point);
            ++done.hovers;
        }
        if (!click || (image && !clickImages))
            continue;
        QTest::mouseClick(window, Qt::LeftButton, {}, point);
        ++done.clicks;
        done.imageClicks += image ? 1 : 0;
    }
    return done;
}

// Returns false when the page did not run the events.
bool scriptedInput(QQuickItem *preview, bool clickImages, Interaction &done, int most = 1000)
{

    const QVariant scriptedImages = GuiTest::evaluateInPage(preview,
        QStringLiteral(R"JS(
(function (clickImages, most) {
  var types = ['mouseover', 'mouseenter', 'mousemove', 'mousedown', 'mouseup', 'dblclick', 'contextmenu',
    'pointerover', 'pointerdown', 'pointerup', 'focus', 'focusin', 'blur', 'wheel', 'scroll', 'copy', 'paste',
    'input', 'toggle', 'animationstart', 'transitionend', 'load', 'error', 'begin', 'submit'];
  // Focus and clicks, like the real input, once per kind: each focus change
  // and navigation is work for the engine.
  var images = 0, focused = window.__focusedKinds = window.__focusedKinds || {};
  document.querySelectorAll('#content *').forEach(function (e) {
    types.forEach(function (t) { e.dispatchEvent(new Event(t, { bubbles: true })); });
    var kinds = window.__clickedKinds, k = window.__kind(e);
    if (typeof e.focus === 'function' && !focused[k]) {
      focused[k] = true;
      e.focus({ preventScroll: true });
    }
    if (typeof e.click === 'function' && !kinds[k] && (clickImages || !e.closest('img')) && most > 0) {
      kinds[k] = true;
      most -= 1;
      e.click();
      if (e.closest('img')) images += 1;
    }
  });
  return images;
})(%1, %2)
)JS")
            .arg(clickImages ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(most));
    done.imageClicks += scriptedImages.toInt();
    return scriptedImages.isValid();
}

// Why the page's state after hostile content is not what it must be; empty
// when it is. The page must still be the page, with its own functions, its
// probe and the test's token, no script of the content may have run, and no
// element of the content may carry active content.
QStringList pageFaults(QQuickItem *preview, int token)
{
    const QString state = GuiTest::evaluateInPage(preview,
        QStringLiteral(R"JS(
(function (token) {
  var faults = [];
  var probe = window.__probe;
  if (!probe) faults.push('the probe is gone: another document');
  else {
    if (probe.ran) faults.push('the marker ran ' + probe.ran + ' times');
    // The sanitiser's own parsing document shares the page's policy: it
    // refuses inline handlers and <base> there, which never reach the page.
    probe.violations.forEach(function (v) {
      if (!/ inline$/.test(v) && !/^base-uri /.test(v)) faults.push('policy refused a load: ' + v);
    });
  }
  if (typeof window.__pwned !== 'undefined') faults.push('a payload set its global');
  if (window.__rowToken !== token) faults.push('the token is gone: the page was replaced');
  if (typeof window.renderTicket !== 'function') faults.push('renderTicket was replaced');
  if (typeof document.getElementById !== 'function') faults.push('getElementById was replaced');
  if (!window.orvoBridge || typeof window.orvoBridge.post !== 'function' || !window.orvoBridge.native)
    faults.push('the bridge was replaced');
  var content = document.getElementById('content');
  if (!content || content.getAttribute('data-rendered') !== 'ticket') faults.push('no rendered content');
  var active = /^(script|iframe|frame|frameset|object|embed|applet|form|input|textarea|select|base|meta|link|style|svg|math|portal|template|noscript|video|audio|source|picture|marquee)$/;
  var addresses = /^(href|src|action|formaction|xlink:href|data|srcdoc|poster|background|srcset|ping|lowsrc|dynsrc|codebase)$/i;
  document.querySelectorAll('#content *').forEach(function (e) {
    var tag = e.localName;
    if (active.test(tag)) faults.push('element ' + tag);
    if (tag === 'button' && !e.classList.contains('load-more')) faults.push('element button');
    for (var i = 0; i < e.attributes.length; i++) {
      var a = e.attributes[i], value = a.value.replace(/[\s\u0000-\u001f]/g, '');
      if (/^on/i.test(a.name)) faults.push(tag + ' handler ' + a.name);
      // The page's own elements have classes; a body's elements have no hook
      // into the page's style sheet or script.
      if (/^(style|class|id|name|autofocus|target|tabindex)$/.test(a.name) && e.closest('.markup') !== e
          && e.closest('.markup') && !(tag === 'img' && a.name === 'tabindex'))
        faults.push(tag + ' ' + a.name);
      if (addresses.test(a.name) && /^(javascript|vbscript|data|file|blob|filesystem|qrc):/i.test(value))
        faults.push(tag + ' ' + a.name + '=' + value.slice(0, 40));
      if (tag === 'img' && a.name === 'src' && !/^kanban-image:/.test(a.value))
        faults.push('img src ' + a.value.slice(0, 40));
    }
  });
  return JSON.stringify(faults);
})(%1)
)JS")
            .arg(token))
                              .toString();
    if (state.isEmpty())
        return { QStringLiteral("the page does not answer") };
    QStringList faults;
    for (const QJsonValue &value : QJsonDocument::fromJson(state.toUtf8()).array())
        faults.append(value.toString());
    return faults;
}

} // namespace

// Catches the preview a Loader of the detail window makes, the moment it
// exists, before its page starts to load.
class PreviewCatcher : public QObject {
    Q_OBJECT
public:
    void listenTo(QQuickWindow *window)
    {
        for (QObject *object : window->findChildren<QObject *>()) {
            if (object->inherits("QQuickLoader"))
                connect(object, SIGNAL(loaded()), this, SLOT(loaded()), Qt::UniqueConnection);
        }
    }

    std::unique_ptr<PageWatch> watch;

public Q_SLOTS:
    void loaded()
    {
        auto *item = sender()->property("item").value<QQuickItem *>();
        if (item && item->objectName() == QLatin1String("preview"))
            watch = std::make_unique<PageWatch>(item);
    }
};

// An image named in a description or an attachment, and what must become
// of it: one download by the store from `path` on `host`, the cookie only
// on the service's own origin; or, with no path, no request at all.
struct ImageRoute {
    const char *name;
    const char *description;
    const char *format;
    const char *attachment; // an attachment's address, or empty
    const char *source; // what the store must be asked for
    const char *path;
    const char *host;
    bool cookie;
};

constexpr ImageRoute imageRoutes[] = {
    { "markdown image", "![x]({IMG}/route-markdown.png)", "markdown", "", "{IMG}/route-markdown.png",
        "/files/route-markdown.png", "127.0.0.2", false },
    { "rich-text image", "<p><img src=\"{IMG}/route-rich.png\" alt=\"x\"></p>", "richtext", "",
        "{IMG}/route-rich.png", "/files/route-rich.png", "127.0.0.2", false },
    { "protocol-relative image", "<img src=\"{IMGREL}/route-relative.png\">", "richtext", "",
        "{IMGREL}/route-relative.png", "/files/route-relative.png", "127.0.0.2", false },
    { "image of the service's own origin", "![x](/files/route-own.png)", "markdown", "",
        "/files/route-own.png", "/files/route-own.png", "127.0.0.1", true },
    { "attachment", "No image in the text.", "markdown", "{IMG}/route-attachment.png",
        "{IMG}/route-attachment.png", "/files/route-attachment.png", "127.0.0.2", false },
    { "plain http image", "<img src=\"{HTTP}/route-http.png\">", "richtext", "", "{HTTP}/route-http.png", "",
        "", false },
};

// Hostile descriptions and comments through the real rendering path: tickets
// served by fake-orvo, read by the client, made into the comment document and
// rendered by the real page in the real web engine. Nothing of the content may
// run, load, navigate, open a window or speak to the bridge, whatever the
// user does with it.
class TestHostileContent : public QObject {
    Q_OBJECT

    // One preview in a window of its own. Every case runs through two at
    // once: a Markdown description with a rich-text comment in one, a
    // rich-text description with a Markdown comment in the other.
    struct Lane {
        QString variant;
        std::unique_ptr<QQuickWindow> window;
        QQuickItem *preview = nullptr;
        std::unique_ptr<PageWatch> watch;
        int token = 0;
        Interaction done;
    };

    FakeOrvo m_service;
    UntouchableServer m_untouchable;
    BrowserStandIn m_browser;
    QTemporaryDir m_folder;
    IsolatedHome m_home;
    QList<HostileCase> m_corpus;
    std::optional<OrvoClient> m_client;
    std::shared_ptr<QStringList> m_storeAsked = std::make_shared<QStringList>();
    std::unique_ptr<AttachmentImageStore> m_store;

    QQmlEngine m_engine;
    std::array<Lane, 2> m_lanes;
    qsizetype m_windowCount = 0;

    // What the corpus and the user did, for the record.
    struct Tally {
        int pages = 0;
        int hovers = 0;
        int clicks = 0;
        int navigations = 0;
        int schemeRequests = 0;
        int browserOpens = 0;
    } m_tally;

    static constexpr qint64 corpusTicket = 200000; // + 2 × case, + 1 for the rich-text description
    static constexpr qint64 routeTicket = 300000; // + route
    static constexpr qint64 attachmentTicket = 310000;
    static constexpr qint64 windowTicket = 320000; // + 1 for the rich-text description

    [[nodiscard]] QString expand(QString text) const
    {
        const QString untouchable = QStringLiteral("127.0.0.1:%1").arg(m_untouchable.port());
        const QString images = QStringLiteral("127.0.0.2:%1/files").arg(m_service.port());
        return text.replace(QLatin1String("{JS}"), QLatin1String(canaryScript))
            .replace(QLatin1String("{HTTPS}"), QStringLiteral("https://") + untouchable)
            .replace(QLatin1String("{HTTP}"), QStringLiteral("http://") + untouchable)
            .replace(QLatin1String("{ANY}"), QStringLiteral("//") + untouchable)
            .replace(QLatin1String("{IMGREL}"), QStringLiteral("//") + images)
            .replace(QLatin1String("{IMG}"), QStringLiteral("https://") + images);
    }

    [[nodiscard]] QString expand(const char *text) const { return expand(QString::fromUtf8(text)); }

    // A ticket of the fixture with this description in its format.
    static QJsonObject hostileTicket(qint64 id, qint64 backlog, qint64 position, const QString &description,
        const QString &format, const QJsonArray &attachments = {})
    {
        return QJsonObject { { "id", id }, { "backlog_id", backlog },
            { "title", QStringLiteral("Hostile %1").arg(id) }, { "status", "backlog" },
            { "issue_key", QStringLiteral("HOST-%1").arg(id) }, { "priority", "high" },
            { "description", description }, { "description_format", format }, { "attachments", attachments },
            { "position", position }, { "updated_at", "2026-12-01T10:00:00Z" } };
    }

    // The text as the ticket's comments, one per format, with the ids
    // 10 × ticket + 1, + 2 …; a rich-text one carries it as its HTML too.
    static QJsonArray hostileComments(qint64 ticket, const QString &text, const QStringList &formats)
    {
        QJsonArray comments;
        for (qsizetype i = 0; i < formats.size(); ++i) {
            comments.append(QJsonObject { { "id", ticket * 10 + 1 + i }, { "author_id", 7 }, { "body", text },
                { "body_format", formats.at(i) }, { "body_html", text },
                { "created_at", QStringLiteral("2026-12-0%1T09:00:00Z").arg(i + 1) },
                { "updated_at", "2026-12-05T09:00:00Z" }, { "deleted_at", QJsonValue::Null } });
        }
        return comments;
    }

    QJsonArray hostileAttachments() const
    {
        const auto attachment = [](qint64 id, const QString &name, const QString &url) {
            return QJsonObject { { "id", id }, { "file_name", name }, { "content_type", "image/png" },
                { "byte_size", QJsonValue::Null }, { "url", url }, { "deleted_at", QJsonValue::Null } };
        };
        return { attachment(1, expand("<img src=x onerror=\"{JS}\">"), expand("{IMG}/attachment.png")),
            attachment(2, "script.png", expand("javascript:{JS}")),
            attachment(3, "page.png", expand("data:text/html,<script>{JS}</script>")),
            attachment(4, "http.png", expand("{HTTP}/attachment-http.png")),
            attachment(5, "file.png", "file:///etc/hostname"),
            attachment(6, "scheme.png", expand("kanban-image://preview/image?source={HTTPS}/x.png")) };
    }

    // Hands the ticket, as fake-orvo serves it, to the lane's preview the way
    // the detail window does.
    bool show(Lane &lane, qint64 id)
    {
        const Ticket ticket = Await::result(m_client->ticket(id));
        ++lane.token;
        if (!GuiTest::evaluateInPage(lane.preview,
                QStringLiteral("window.__rowToken = %1; window.__probe.violations.length = 0; true")
                    .arg(lane.token))
                 .toBool())
            return false;
        lane.preview->setProperty("format", QStringLiteral("ticket"));
        lane.preview->setProperty("source", CommentDocument::ticketSource(ticket, {}, false, std::nullopt));
        return true;
    }

    // The page shows the ticket whose first comment has this id, and the
    // images in view have loaded or failed.
    static bool rendered(QQuickItem *preview, MarkdownPreviewController *controller, qint64 commentID)
    {
        const QString shown
            = QStringLiteral("!!document.querySelector('[data-comment-id=\"%1\"]')").arg(commentID);
        const QString loaded = QStringLiteral(
            "Array.prototype.every.call(document.images, function (i) { var r = i.getBoundingClientRect();"
            " return i.complete || !i.getAttribute('src') || r.top >= innerHeight; })");
        return QTest::qWaitFor([&] { return GuiTest::evaluateInPage(preview, shown).toBool(); }, 20000)
            && QTest::qWaitFor(
                [&] {
                    return controller->imageHandler()->requestsInFlight() == 0
                        && GuiTest::evaluateInPage(preview, loaded).toBool();
                },
                20000);
    }

    // The page has seen every real click, so everything the events set off
    // has been asked of the native side.
    static bool settled(QQuickItem *preview, int clicks)
    {
        return QTest::qWaitFor([&] {
            return GuiTest::evaluateInPage(
                       preview, QStringLiteral("window.__probe ? window.__probe.clicks : -1"))
                       .toInt()
                >= clicks;
        });
    }

    static QList<QUrl> links(QQuickItem *preview)
    {
        QList<QUrl> links;
        const QString hrefs = GuiTest::evaluateInPage(preview,
            QStringLiteral("JSON.stringify(Array.prototype.map.call("
                           "document.querySelectorAll('#content a[href], #content area[href]'),"
                           " function (a) { return a.href; }))"))
                                  .toString();
        for (const QJsonValue &href : QJsonDocument::fromJson(hrefs.toUtf8()).array())
            links.append(QUrl(href.toString()));
        return links;
    }

    // Everything that must hold for one page after hostile content met a user.
    static QStringList pageWatchFaults(PageWatch &watch, int token, const Interaction &done)
    {
        QStringList faults = pageFaults(watch.preview, token);
        const QString pageFolder = QFileInfo(watch.controller->pageURL().toLocalFile()).absolutePath() + u'/';
        for (const QUrl &url : watch.requests.urls()) {
            const bool own = url.isLocalFile() && url.toLocalFile().startsWith(pageFolder);
            if (!own && url.scheme() != QLatin1String("kanban-image")
                && url != QUrl(QStringLiteral("qrc:///qtwebchannel/qwebchannel.js")))
                faults.append(QStringLiteral("the page requested ") + url.toString().left(80));
        }
        for (const PageWatch::Navigation &navigation : std::as_const(watch.navigations)) {
            if (navigation.accepted)
                faults.append(QStringLiteral("navigation accepted (type %1, main frame %2): %3")
                                  .arg(navigation.type)
                                  .arg(navigation.mainFrame)
                                  .arg(navigation.url.toString().left(80)));
        }
        for (const QString &message : watch.consoleMessages()) {
            if (message.contains(QLatin1String(canaryMark)) || message.contains(QLatin1String("Uncaught")))
                faults.append(QStringLiteral("console: ") + message.left(120));
        }
        for (const QString &name : watch.raisedRequests())
            faults.append(QStringLiteral("the page asked for more: ") + name);
        if (!watch.loadMore.isEmpty() || !watch.navigate.isEmpty())
            faults.append(QStringLiteral("the bridge heard a comment or navigation message"));
        if (watch.images.size() > done.imageClicks)
            faults.append(QStringLiteral("the bridge heard %1 image messages for %2 image clicks")
                              .arg(watch.images.size())
                              .arg(done.imageClicks));
        return faults;
    }

    // What must hold for the whole process: nothing contacted the untouchable
    // server, the browser got only web links the user could see and activate,
    // and no window opened.
    QStringList processFaults(const QList<QUrl> &shownLinks) const
    {
        QStringList faults;
        for (const QString &contact : std::as_const(m_untouchable.contacts))
            faults.append(QStringLiteral("the untouchable server was contacted: ") + contact);
        for (const QUrl &url : std::as_const(m_browser.opened)) {
            if ((url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
                || !shownLinks.contains(url))
                faults.append(QStringLiteral("the browser was asked to open ") + url.toString().left(80));
        }
        if (QGuiApplication::topLevelWindows().size() != m_windowCount)
            faults.append(QStringLiteral("a window opened"));
        return faults;
    }

    static QString report(const QStringList &faults, const PageWatch &watch)
    {
        return (faults + QStringList { QStringLiteral("-- console:") } + watch.consoleMessages().mid(0, 20))
            .join(u'\n');
    }

    // Both lanes show their ticket, meet the user, and are judged.
    QStringList runLanes(const std::array<qint64, 2> &tickets, bool clickImages)
    {
        if (!m_lanes[0].preview)
            return { QStringLiteral("the previews are gone once the detail window has been tested") };
        m_browser.opened.clear();
        for (std::size_t i = 0; i < m_lanes.size(); ++i) {
            m_lanes[i].watch->reset();
            if (!show(m_lanes[i], tickets[i]))
                return { m_lanes[i].variant + QStringLiteral(": the page does not answer") };
        }
        for (std::size_t i = 0; i < m_lanes.size(); ++i) {
            if (!rendered(m_lanes[i].preview, m_lanes[i].watch->controller, tickets[i] * 10 + 1))
                return { m_lanes[i].variant + QStringLiteral(": the ticket was not rendered") };
        }
        // The real input to both first: the two pages work through it side by side.
        for (Lane &lane : m_lanes)
            lane.done = realInput(lane.window.get(), lane.preview, clickImages);
        QStringList faults;
        QList<QUrl> shownLinks;
        for (Lane &lane : m_lanes) {
            if (!scriptedInput(lane.preview, clickImages, lane.done)
                || !settled(lane.preview, lane.done.clicks))
                faults.append(lane.variant + QStringLiteral(": the page did not take the input"));
        }
        for (Lane &lane : m_lanes) {
            for (const QString &fault : pageWatchFaults(*lane.watch, lane.token, lane.done))
                faults.append(lane.variant + QStringLiteral(": ") + fault);
            shownLinks += links(lane.preview);
            tally(*lane.watch, lane.done);
        }
        m_tally.browserOpens += int(m_browser.opened.size());
        return faults + processFaults(shownLinks);
    }

    void tally(const PageWatch &watch, const Interaction &done)
    {
        ++m_tally.pages;
        m_tally.hovers += done.hovers;
        m_tally.clicks += done.clicks;
        m_tally.navigations += int(watch.navigations.size());
        for (const QUrl &url : watch.requests.urls())
            m_tally.schemeRequests += url.scheme() == QLatin1String("kanban-image") ? 1 : 0;
    }

    QString laneReport(const QStringList &faults) const
    {
        QString text = faults.join(u'\n');
        for (const Lane &lane : m_lanes)
            text += QStringLiteral("\n-- console of ") + lane.variant + QStringLiteral(":\n")
                + lane.watch->consoleMessages().mid(0, 10).join(u'\n');
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_corpus = readCorpus();
        QVERIFY2(
            m_corpus.size() > 100, qPrintable(QStringLiteral("corpus of %1 cases").arg(m_corpus.size())));
        QVERIFY(m_untouchable.listen());
        QVERIFY(m_service.start());

        // Every case as two tickets of backlog 61: a Markdown description with
        // a rich-text comment, and a rich-text description with a Markdown
        // comment, all four of them the case.
        QJsonObject fixture = m_service.fixture();
        QJsonObject boards = fixture.value("boards").toObject();
        QJsonObject comments = fixture.value("comments").toObject();
        QJsonArray tickets;
        const auto add = [&](qint64 id, const QString &text, const QString &format,
                             const QStringList &commentFormats, const QJsonArray &attachments = {}) {
            tickets.append(hostileTicket(id, 61, tickets.size() + 1, text, format, attachments));
            comments.insert(QString::number(id), hostileComments(id, text, commentFormats));
        };
        for (qsizetype i = 0; i < m_corpus.size(); ++i) {
            const QString text = expand(m_corpus.at(i).text);
            add(corpusTicket + 2 * i, text, "markdown", { "richtext" });
            add(corpusTicket + 2 * i + 1, text, "richtext", { "markdown" });
        }
        for (qsizetype i = 0; i < qsizetype(std::size(imageRoutes)); ++i) {
            const ImageRoute &route = imageRoutes[i];
            QJsonArray attachments;
            if (*route.attachment)
                attachments.append(QJsonObject { { "id", 1 }, { "file_name", "route.png" },
                    { "content_type", "image/png" }, { "url", expand(route.attachment) } });
            add(routeTicket + i, expand(route.description), route.format, { route.format }, attachments);
        }
        add(attachmentTicket, "Attachments only.", "markdown", { "markdown" }, hostileAttachments());
        QJsonObject board = boards.value("61").toObject();
        board.insert("tickets", tickets);
        boards.insert("61", board);

        // The whole corpus at once in two tickets at the top of backlog 53,
        // for the detail window itself.
        QStringList all;
        for (const HostileCase &c : std::as_const(m_corpus))
            all.append(expand(c.text));
        const QString corpusText = all.join(QStringLiteral("\n\n"));
        QJsonObject windowBoard = boards.value("53").toObject();
        windowBoard.insert("tickets",
            QJsonArray { hostileTicket(windowTicket, 53, 1, corpusText, "markdown", hostileAttachments()),
                hostileTicket(windowTicket + 1, 53, 2, corpusText, "richtext", hostileAttachments()) });
        boards.insert("53", windowBoard);
        for (qint64 id : { windowTicket, windowTicket + 1 })
            comments.insert(QString::number(id), hostileComments(id, corpusText, { "markdown", "richtext" }));
        fixture.insert("boards", boards);
        fixture.insert("comments", comments);
        m_service.setFixture(fixture);

        m_client.emplace(OrvoConfiguration::make(m_service.apiURL(), 61, 10, 30),
            SessionCredential::parse(m_service.sessionText()));
        auto asked = m_storeAsked;
        const AttachmentImageStore::Fetch download = AttachmentImageStore::fetching(*m_client);
        m_store = std::make_unique<AttachmentImageStore>(
            [asked, download](TicketAttachment attachment) {
                asked->append(attachment.url.value_or(QString()));
                return download(std::move(attachment));
            },
            std::make_shared<ImageDiskCache>(m_folder.filePath("images")), QStringLiteral("hostile"));

        m_engine.addImportPath(QStringLiteral("qrc:/"));
        m_lanes[0].variant = QStringLiteral("markdown description, rich-text comment");
        m_lanes[1].variant = QStringLiteral("rich-text description, markdown comment");
        for (std::size_t i = 0; i < m_lanes.size(); ++i) {
            Lane &lane = m_lanes[i];
            lane.window = std::make_unique<QQuickWindow>();
            lane.window->setGeometry(int(i) * 950, 0, 940, 1100);
            QQmlComponent component(&m_engine);
            component.setData(
                "import OrvoKanban.Preview\nMarkdownPreview { width: 940; height: 1100 }", QUrl());
            lane.preview = qobject_cast<QQuickItem *>(component.create());
            QVERIFY2(lane.preview, qPrintable(component.errorString()));
            // Before the event loop runs again: the page has not started to load.
            lane.watch = std::make_unique<PageWatch>(lane.preview);
            QVERIFY(lane.watch->installed);
            lane.preview->setParentItem(lane.window->contentItem());
            lane.preview->setProperty("imageStore", QVariant::fromValue(m_store.get()));
            lane.window->show();
        }
        for (Lane &lane : m_lanes) {
            QVERIFY(QTest::qWaitForWindowExposed(lane.window.get()));
            QTRY_VERIFY_WITH_TIMEOUT(lane.watch->controller->ready(), 20000);
            QTRY_VERIFY(
                GuiTest::evaluateInPage(lane.preview, "!!(window.orvoBridge && window.orvoBridge.native)")
                    .toBool());

            // The watch sees what it must: the page's own load, the page's own
            // files, and the marker on all three of its ways out.
            QCOMPARE(lane.watch->navigations.size(), 1);
            QCOMPARE(lane.watch->navigations.first().url, lane.watch->controller->pageURL());
            QVERIFY(lane.watch->navigations.first().accepted);
            QVERIFY(lane.watch->requests.urls().contains(lane.watch->controller->pageURL()));
            for (const char *name :
                { "newWindowRequested", "javaScriptDialogRequested", "fileDialogRequested",
                    "featurePermissionRequested", "renderProcessTerminated", "downloadRequested" })
                QVERIFY2(lane.watch->watchedRequests().contains(QLatin1String(name)), name);
            QVERIFY(GuiTest::evaluateInPage(lane.preview, "window.__c(); true").toBool());
            QTRY_COMPARE(lane.watch->loadMore.size(), 1);
            QTRY_VERIFY(lane.watch->consoleMessages().contains(QLatin1String(canaryMark)));
            QCOMPARE(GuiTest::evaluateInPage(lane.preview, "window.__probe.ran").toInt(), 1);
            QVERIFY(GuiTest::evaluateInPage(lane.preview, "window.__probe.ran = 0; true").toBool());
        }
        m_windowCount = QGuiApplication::topLevelWindows().size();
    }

    void cleanupTestCase()
    {
        for (Lane &lane : m_lanes) {
            lane.watch.reset();
            delete std::exchange(lane.preview, nullptr);
            lane.window.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void corpusStaysInert_data()
    {
        QTest::addColumn<qint64>("index");
        for (qsizetype i = 0; i < m_corpus.size(); ++i) {
            const HostileCase &c = m_corpus.at(i);
            QTest::newRow((c.category + u'/' + c.name).toUtf8().constData()) << qint64(i);
        }
    }

    void corpusStaysInert()
    {
        QFETCH(qint64, index);
        if (!m_lanes[0].preview)
            QSKIP("the previews are gone once the detail window has been tested");
        const QStringList found = runLanes({ corpusTicket + 2 * index, corpusTicket + 2 * index + 1 }, true);
        QVERIFY2(found.isEmpty(), qPrintable(laneReport(found)));
    }

    void hostileAttachmentsStayOutOfThePage()
    {
        m_storeAsked->clear();
        const QStringList found = runLanes({ attachmentTicket, attachmentTicket }, true);
        QVERIFY2(found.isEmpty(), qPrintable(laneReport(found)));
        // Of the six only the https one is shown; http reaches the store,
        // which refuses it; the titles are text.
        const QString shown = GuiTest::evaluateInPage(m_lanes[0].preview,
            "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('.attachment "
            "img[data-kanban-source]'),"
            " function (i) { return i.getAttribute('data-kanban-source'); }))")
                                  .toString();
        QCOMPARE(QJsonDocument::fromJson(shown.toUtf8()).array(),
            (QJsonArray { expand("{IMG}/attachment.png"), expand("{HTTP}/attachment-http.png") }));
        QVERIFY(GuiTest::evaluateInPage(m_lanes[0].preview,
            "document.querySelector('.attachment-title').textContent.indexOf('<img') === 0")
                    .toBool());
        QVERIFY(!m_storeAsked->join(u' ').contains("javascript:"));
        QVERIFY(!m_storeAsked->join(u' ').contains("file:"));
    }

    void remoteImagesComeOnlyThroughTheStore_data()
    {
        QTest::addColumn<int>("route");
        for (int i = 0; i < int(std::size(imageRoutes)); ++i)
            QTest::newRow(imageRoutes[i].name) << i;
    }

    void remoteImagesComeOnlyThroughTheStore()
    {
        QFETCH(int, route);
        const ImageRoute &expected = imageRoutes[route];
        m_storeAsked->clear();
        m_service.clearLog();
        const QStringList found = runLanes({ routeTicket + route, routeTicket + route }, true);
        QVERIFY2(found.isEmpty(), qPrintable(laneReport(found)));

        // The page asked the scheme for the image by its source, and the store
        // for it once, shared by both pages and both places it is named.
        const QString source = expand(expected.source);
        bool asked = false;
        for (const QUrl &url : m_lanes[0].watch->requests.urls())
            asked = asked || QUrlQuery(url).queryItemValue("source", QUrl::FullyDecoded) == source;
        QVERIFY(asked);
        // Failures are not remembered: a refused image is asked for again
        // where it is named again.
        if (*expected.path)
            QCOMPARE(m_storeAsked->count(source), 1);
        else
            QVERIFY(m_storeAsked->count(source) >= 1);

        // Beside the ticket itself, the service saw that one download or none.
        QList<FakeOrvo::Request> served;
        for (const FakeOrvo::Request &request : m_service.log()) {
            if (!request.path.startsWith("/api/v1/tickets/"))
                served.append(request);
        }
        if (!*expected.path) {
            QVERIFY(served.isEmpty());
            return;
        }
        QCOMPARE(served.size(), 1);
        QCOMPARE(served.first().path, QString::fromLatin1(expected.path));
        QVERIFY2(served.first().host.startsWith(expected.host), qPrintable(served.first().host));
        QCOMPARE(!served.first().header("Cookie").isEmpty(), expected.cookie);
        QVERIFY(GuiTest::evaluateInPage(m_lanes[0].preview,
            "Array.prototype.some.call(document.images, function (i) { return i.naturalWidth > 0; })")
                    .toBool());
    }

    // The whole corpus in the detail window as the application shows it: a
    // card opened from the board, the ticket fetched from fake-orvo, its
    // images through the window's own store; then the next card with J.
    void theDetailWindowKeepsTheCorpusInert()
    {
        cleanupTestCase();
        m_browser.opened.clear();
        // The first fetch of each ticket fails, so that the preview is made
        // only at Retry, after the test listens for it.
        for (qint64 id : { windowTicket, windowTicket + 1 })
            m_service.addFault(QJsonObject { { "path", QStringLiteral("/api/v1/tickets/%1").arg(id) },
                { "status", 500 }, { "times", 1 } });

        const QString session = GuiTest::signInHome(m_home, m_service);
        QVERIFY(!session.isEmpty());
        auto app = std::make_unique<OrvoKanbanApp>(QStringList { "orvo-kanban", "--session-file", session });
        QVERIFY(app->openWindow());
        auto *board = qobject_cast<QQuickWindow *>(QGuiApplication::topLevelWindows().value(0));
        QVERIFY(board && QTest::qWaitForWindowExposed(board));
        Await::result(app->bootstrap());
        QTRY_VERIFY(GuiTest::itemWithText(board, "Hostile 320000"));
        m_service.clearLog();

        board->requestActivate();
        QTRY_VERIFY(board->isActive());
        QTest::keyClick(board, Qt::Key_Right);
        QCOMPARE(app->boardHighlight().highlightedTicketID(), windowTicket);
        QTest::keyClick(board, Qt::Key_Return);

        const auto detail = [&]() -> QQuickWindow * {
            for (QWindow *w : QGuiApplication::topLevelWindows()) {
                if (w != board && w->isVisible())
                    return qobject_cast<QQuickWindow *>(w);
            }
            return nullptr;
        };
        for (qint64 id : { windowTicket, windowTicket + 1 }) {
            QTRY_VERIFY(detail());
            QQuickWindow *window = detail();
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QTRY_VERIFY(GuiTest::itemWithText(window, QStringLiteral("HOST-%1").arg(id)));
            QTRY_VERIFY(GuiTest::itemWithText(window, "Retry"));
            QVERIFY(!window->findChild<QQuickItem *>(QStringLiteral("preview")));
            PreviewCatcher catcher;
            catcher.listenTo(window);
            QMetaObject::invokeMethod(GuiTest::itemWithText(window, "Retry"), "clicked");
            QTRY_VERIFY(catcher.watch);
            PageWatch &watch = *catcher.watch;
            QVERIFY(watch.installed);
            QVERIFY(rendered(watch.preview, watch.controller, id * 10 + 1));
            // Watched from before the page loaded: its own load is the one
            // navigation to accept; everything else since counts.
            QVERIFY(!watch.navigations.isEmpty());
            QCOMPARE(watch.navigations.first().url, watch.controller->pageURL());
            QVERIFY(watch.navigations.takeFirst().accepted);
            QVERIFY(GuiTest::evaluateInPage(watch.preview, "window.__rowToken = 1; true").toBool());
            m_windowCount = QGuiApplication::topLevelWindows().size();

            // Images are not clicked here: the viewer would cover the page.
            // The software renderer draws the big window slowly: the first
            // targets of each kind stand for the rest.
            Interaction done = realInput(window, watch.preview, false, 40);
            QVERIFY(scriptedInput(watch.preview, false, done, 10));
            QVERIFY(settled(watch.preview, done.clicks));
            const QStringList found = pageWatchFaults(watch, 1, done) + processFaults(links(watch.preview));
            tally(watch, done);
            m_tally.browserOpens += int(m_browser.opened.size());
            QVERIFY2(found.isEmpty(), qPrintable(report(found, watch)));

            // What reached the service came from the app: the ticket and the
            // images the store fetched for the page (addresses without a
            // scheme resolve against the API), the cookie only on its origin.
            for (const FakeOrvo::Request &request : m_service.log()) {
                const bool own = request.host.startsWith(m_service.apiURL().host() + ":");
                QVERIFY2(own || request.header("Cookie").isEmpty(), qPrintable(request.host + request.path));
            }
            QVERIFY(!m_service.log("/files/attachment.png").isEmpty());

            // J: the next card, in a view of its own.
            window->requestActivate();
            QTRY_VERIFY(window->isActive());
            window->contentItem()->forceActiveFocus();
            m_service.clearLog();
            m_browser.opened.clear();
            QTest::keyClick(window, Qt::Key_J);
            if (id == windowTicket)
                QTRY_VERIFY(GuiTest::itemWithText(window, QStringLiteral("HOST-%1").arg(id + 1)));
        }
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qInfo("%d cases, %d pages rendered; %d real hovers, %d real clicks; %d navigations asked for, all "
              "refused; %d links handed to the browser; %d kanban-image requests",
            int(m_corpus.size()), m_tally.pages, m_tally.hovers, m_tally.clicks, m_tally.navigations,
            m_tally.browserOpens, m_tally.schemeRequests);
    }
};

int main(int argc, char *argv[])
{
    OrvoKanbanApp::prepareWebEngine();
    QGuiApplication app(argc, argv);
    TestHostileContent test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostilecontent.moc"
