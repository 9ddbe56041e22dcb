#include "MarkdownPreviewController.h"

#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "Models/AttachmentImageStore.h"
#include "Models/AttachmentSelection.h"
#include "PreviewImageHandler.h"
#include "Storage/AppFolders.h"

#include <QCoroTimer>
#include <QDesktopServices>
#include <QDir>
#include <QQmlEngine>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QUuid>

namespace {

// Calls the page's renderTicket and tells at once whether it threw or is
// missing ("failed"), returned ("done") or is still settling ("pending"); a
// rejection after that reaches the console with the mark.
const QString renderFunction = QStringLiteral("function (source, format, mark) {"
                                              "  try {"
                                              "    var result = window.renderTicket(source, format);"
                                              "    if (result && typeof result.then === 'function') {"
                                              "      result.then(null, function () { console.error(mark); });"
                                              "      return 'pending';"
                                              "    }"
                                              "    return 'done';"
                                              "  } catch (e) { return 'failed'; }"
                                              "}");

// The page loads its broken copies of this image again; the source comes as
// a script literal.
QString reloadImageScript(const QString &sourceLiteral)
{
    return QStringLiteral("(function (source) {"
                          "  if (typeof window.reloadImage === 'function') window.reloadImage(source);"
                          "})(%1)")
        .arg(sourceLiteral);
}

const QString fallbackFunction = QStringLiteral("function (source) {"
                                                "  var content = document.getElementById('content');"
                                                "  if (content) content.textContent = source;"
                                                "}");

void appendHex(QString &out, char16_t unit)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QChar(digits[(unit >> shift) & 0xf]);
}

} // namespace

QString MarkdownPreviewController::literal(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16 + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        switch (unit) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case u'\n':
            out += u"\\n";
            break;
        case u'\r':
            out += u"\\r";
            break;
        case u'\t':
            out += u"\\t";
            break;
        default:
            // Line separators end a line in older engines' string literals; a
            // lone half of a character is written as the code unit it is.
            if (unit < 0x20 || unit == 0x2028 || unit == 0x2029) {
                appendHex(out, unit);
            } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += text[i];
                out += text[++i];
            } else if (QChar::isSurrogate(unit)) {
                appendHex(out, unit);
            } else {
                out += text[i];
            }
        }
    }
    out += u'"';
    return out;
}

QStringList MarkdownPreviewController::scripts(
    const QString &text, int delivery, const QString &function, const QStringList &arguments)
{
    QString tail;
    for (const QString &argument : arguments)
        tail += u", " + argument;
    if (text.size() <= pieceLength)
        return { u'(' + function + u")(" + literal(text) + tail + u')' };
    // The page keeps the pieces under the delivery's number until the last
    // script takes them; a piece may end in the first half of a character,
    // which the next one completes.
    QStringList result;
    const QString number = QString::number(delivery);
    for (qsizetype from = 0; from < text.size(); from += pieceLength) {
        result.append(
            QStringLiteral("(function (n, piece) {"
                           " var all = window.__orvoPieces || (window.__orvoPieces = Object.create(null));"
                           " (all[n] || (all[n] = [])).push(piece); })(")
            + number + u", " + literal(QStringView(text).mid(from, pieceLength)) + u')');
    }
    result.append(u'(' + function
        + QStringLiteral(")((function (n) { var all = window.__orvoPieces, parts = all && all[n];"
                         " if (parts) delete all[n]; return parts ? parts.join('') : null; })(")
        + number + u')' + tail + u')');
    return result;
}

namespace {

constexpr const char *sharedProfileName = "orvo-preview-profile";

// An off-the-record profile (no storage name), so the pages keep no cookies,
// storage or cache between runs, serving kanban-image with the handler.
QQuickWebEngineProfile *makeProfile(QObject *parent, PreviewImageHandler *handler)
{
    auto *profile = new QQuickWebEngineProfile(parent);
    profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    handler->setParent(profile);
    profile->installUrlSchemeHandler(PreviewImageHandler::schemeName(), handler);
    return profile;
}

} // namespace

MarkdownPreviewController::MarkdownPreviewController(QObject *parent)
    : QObject(parent),
      m_imageNamespace(PreviewImageHandler::makeNamespaceName()),
      m_channel(new QQmlWebChannel(this)),
      m_bridge(new PreviewBridge(this)),
      m_failureMark(
          QStringLiteral("orvo-render-failed:%1:").arg(QUuid::createUuid().toString(QUuid::WithoutBraces))),
      m_work(SerialQueue::make())
{
    m_channel->registerObject(QString(PreviewBridge::channelName), m_bridge);

    const QString directory = previewDirectory();
    if (!directory.isEmpty()) {
        m_pagePath = QDir::cleanPath(QDir(directory).absoluteFilePath(QStringLiteral("index.html")));
        m_pageURL = QUrl::fromLocalFile(m_pagePath);
        m_pageURL.setQuery(QStringLiteral("images=") + m_imageNamespace);
    }
}

MarkdownPreviewController::~MarkdownPreviewController()
{
    // Nothing of this ticket stays reachable through the shared handler.
    if (m_imageHandler)
        m_imageHandler->removeNamespace(m_imageNamespace);
}

void MarkdownPreviewController::attachProfile() const
{
    if (m_profile)
        return;
    QQmlEngine *engine = qmlEngine(this);
    QQuickWebEngineProfile *profile = engine ? engine->findChild<QQuickWebEngineProfile *>(
                                          QLatin1String(sharedProfileName), Qt::FindDirectChildrenOnly)
                                             : nullptr;
    if (!profile) {
        // The engine's first preview makes the shared profile; outside an
        // engine the profile is this preview's alone.
        QObject *owner
            = engine ? static_cast<QObject *>(engine) : const_cast<MarkdownPreviewController *>(this);
        profile = makeProfile(owner, new PreviewImageHandler);
        if (engine)
            profile->setObjectName(QLatin1String(sharedProfileName));
    }
    m_profile = profile;
    m_imageHandler = profile->findChild<PreviewImageHandler *>(QString(), Qt::FindDirectChildrenOnly);
    m_imageHandler->addNamespace(m_imageNamespace);
    // The page's image follows the store: one that failed loads once the store has it.
    auto *self = const_cast<MarkdownPreviewController *>(this);
    connect(m_imageHandler, &PreviewImageHandler::imageAvailable, self,
        [self](const QString &name, const QString &source) {
            if (name == self->m_imageNamespace && self->m_ready)
                Q_EMIT self->runScript(reloadImageScript(literal(source)), 0);
        });
}

QQuickWebEngineProfile *MarkdownPreviewController::profile() const
{
    attachProfile();
    return m_profile;
}

PreviewImageHandler *MarkdownPreviewController::imageHandler() const
{
    attachProfile();
    return m_imageHandler;
}

QString MarkdownPreviewController::previewDirectory()
{
    // Looked up once: the bundle does not move while the application runs. A
    // missing bundle stops the program in the lookup, with its message.
    static const QString directory = [] {
        const QDir preview(QDir(AppFolders::bundlePath()).filePath(QStringLiteral("Preview")));
        return preview.exists(QStringLiteral("index.html")) ? preview.absolutePath() : QString();
    }();
    return directory;
}

AttachmentImageStore *MarkdownPreviewController::imageStore() const
{
    return imageHandler()->store(m_imageNamespace);
}

void MarkdownPreviewController::setImageStore(AttachmentImageStore *store)
{
    if (store == imageStore())
        return;
    m_imageHandler->setStore(m_imageNamespace, store);
    Q_EMIT imageStoreChanged();
}

void MarkdownPreviewController::show(const QString &source, const QString &format)
{
    const Content content { source, format };
    if (m_rendered == content)
        return;
    m_pending = content;
    if (m_ready)
        renderPending();
}

void MarkdownPreviewController::renderPending()
{
    if (!m_pending)
        return;
    const Content content = *std::exchange(m_pending, std::nullopt);
    m_rendered = content;
    const int call = m_nextCall++;
    m_latestCall = call;
    // An older render that fails after this one must not cover the newer
    // content with raw text.
    m_awaited.emplace(call, content);
    ++m_renderCalls;
    qCDebug(lcPreview, "render %d: %lld characters of %s", call, qint64(content.first.size()),
        qUtf8Printable(content.second));
    m_renderTime.start();
    deliver(call, content, Purpose::Render);
}

bool MarkdownPreviewController::current(int call, Purpose purpose) const
{
    if (purpose == Purpose::Render)
        return m_awaited && m_awaited->first == call;
    return m_latestCall == call;
}

QCoro::Task<> MarkdownPreviewController::deliver(int call, Content content, Purpose purpose)
{
    const QPointer<MarkdownPreviewController> self(this);
    const QString mark = m_failureMark + QString::number(call);
    // Each delivery has a number of its own: a fallback may still be in the
    // page's hands while the next render's pieces arrive.
    const int delivery = m_nextCall++;
    auto write
        = [text = std::move(content.first), format = std::move(content.second), mark, delivery, purpose] {
              if (purpose == Purpose::Fallback)
                  return scripts(text, delivery, fallbackFunction);
              return scripts(text, delivery, renderFunction, { literal(format), literal(mark) });
          };
    // Job and task are named: GCC 12 destroys a temporary handed to an
    // awaited coroutine twice.
    auto writing = SerialQueue::perform(m_work, std::move(write));
    const QStringList pieces = co_await std::move(writing);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (!self || !current(call, purpose))
            co_return;
        const bool last = i + 1 == pieces.size();
        Q_EMIT runScript(pieces.at(i), last && purpose == Purpose::Render ? call : 0);
        // The event loop runs between the pieces.
        if (!last)
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
}

void MarkdownPreviewController::scriptFinished(int call, const QString &outcome)
{
    if (outcome == QLatin1String("pending")) {
        // Settles later; a rejection arrives through the console.
        if (m_awaited && m_awaited->first == call) {
            qCDebug(lcPreview, "render %d shown in %lld ms, images pending", call, m_renderTime.elapsed());
            Q_EMIT documentRendered();
        }
        return;
    }
    if (!m_awaited || m_awaited->first != call)
        return;
    qCDebug(lcPreview, "render %d %s in %lld ms", call, qUtf8Printable(outcome), m_renderTime.elapsed());
    const Content content = std::exchange(m_awaited, std::nullopt)->second;
    if (outcome != QLatin1String("done"))
        renderFailed(call, content);
    else
        Q_EMIT documentRendered();
}

void MarkdownPreviewController::consoleMessage(const QString &message)
{
    if (!message.startsWith(m_failureMark))
        return;
    bool ok = false;
    const int call = QStringView(message).mid(m_failureMark.size()).toInt(&ok);
    if (ok && m_awaited && m_awaited->first == call) {
        qCDebug(lcPreview, "render %d rejected after %lld ms", call, m_renderTime.elapsed());
        renderFailed(call, std::exchange(m_awaited, std::nullopt)->second);
    }
}

void MarkdownPreviewController::renderFailed(int call, const Content &content)
{
    // Tried again at the next show of the same content; meanwhile the page
    // shows the raw document rather than nothing.
    if (m_rendered == content)
        m_rendered.reset();
    deliver(call, content, Purpose::Fallback);
}

void MarkdownPreviewController::pageLoadFinished(bool succeeded)
{
    if (!succeeded || m_ready) {
        if (!succeeded)
            qCDebug(lcPreview, "renderer page failed to load");
        return;
    }
    qCDebug(lcPreview, "renderer page loaded");
    m_ready = true;
    Q_EMIT readyChanged();
    renderPending();
}

void MarkdownPreviewController::renderProcessTerminated()
{
    qCDebug(lcPreview, "render process ended");
    // What was shown, or was about to be, is shown again by the next page.
    if (!m_pending && m_rendered)
        m_pending = m_rendered;
    m_rendered.reset();
    m_awaited.reset();
    if (m_ready) {
        m_ready = false;
        Q_EMIT readyChanged();
    }
    if (!m_stopped) {
        m_stopped = true;
        Q_EMIT stoppedChanged();
    }
}

void MarkdownPreviewController::retry()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    Q_EMIT stoppedChanged();
}

bool MarkdownPreviewController::acceptNavigation(const QUrl &url, bool mainFrame, bool linkActivated)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    if (linkActivated) {
        openInBrowser(url);
        return false;
    }
    // The page itself with its own image namespace, in the main frame; no
    // other page, frame, redirect or form.
    return mainFrame && url.isLocalFile() && !m_pagePath.isEmpty()
        && QDir::cleanPath(url.toLocalFile()) == m_pagePath && url.query() == m_pageURL.query();
}

void MarkdownPreviewController::newWindowRequested(const QUrl &url, bool userInitiated)
{
    if (userInitiated && url.isValid())
        openInBrowser(url);
}

void MarkdownPreviewController::openInBrowser(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        QDesktopServices::openUrl(url);
}

void MarkdownPreviewController::openImages(PreviewImageChoice choice)
{
    if (m_selection)
        m_selection->deleteLater();
    m_selection = new AttachmentSelection(choice.id, std::move(choice.attachments), choice.index, this);
    Q_EMIT imagesChosen(m_selection);
}
