#include "MarkdownPreviewController.h"

#include "Logging/LoggingCategories.h"
#include "Models/AttachmentImageStore.h"
#include "Models/AttachmentSelection.h"
#include "PreviewImageHandler.h"
#include "Storage/AppFolders.h"

#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlWebChannel>
#include <QQuickWebEngineProfile>
#include <QUuid>

namespace {

// A JavaScript literal of the text: JSON is a subset of it.
QString literal(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Calls the page's renderTicket and tells at once whether it threw or is
// missing ("failed"), returned ("done") or is still settling ("pending"); a
// rejection after that reaches the console with the mark.
QString renderScript(const QString &source, const QString &format, int call, const QString &mark)
{
    return QStringLiteral("(function (source, format, mark) {"
                          "  try {"
                          "    var result = window.renderTicket(source, format);"
                          "    if (result && typeof result.then === 'function') {"
                          "      result.then(null, function () { console.error(mark); });"
                          "      return 'pending';"
                          "    }"
                          "    return 'done';"
                          "  } catch (e) { return 'failed'; }"
                          "})(%1, %2, %3)")
        .arg(literal(source), literal(format), literal(mark + QString::number(call)));
}

// The page loads its broken copies of this image again.
QString reloadImageScript(const QString &source)
{
    return QStringLiteral("(function (source) {"
                          "  if (typeof window.reloadImage === 'function') window.reloadImage(source);"
                          "})(%1)")
        .arg(literal(source));
}

QString fallbackScript(const QString &source)
{
    return QStringLiteral("(function (source) {"
                          "  var content = document.getElementById('content');"
                          "  if (content) content.textContent = source;"
                          "})(%1)")
        .arg(literal(source));
}

} // namespace

MarkdownPreviewController::MarkdownPreviewController(QObject *parent)
    : QObject(parent),
      m_profile(new QQuickWebEngineProfile(this)),
      m_imageHandler(new PreviewImageHandler(this)),
      m_channel(new QQmlWebChannel(this)),
      m_bridge(new PreviewBridge(this)),
      m_failureMark(
          QStringLiteral("orvo-render-failed:%1:").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
{
    // The profile has no storage name: off the record, so the page keeps no
    // cookies, storage or cache between runs.
    m_profile->setHttpCacheType(QQuickWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_profile->installUrlSchemeHandler(PreviewImageHandler::schemeName(), m_imageHandler);
    m_channel->registerObject(QString(PreviewBridge::channelName), m_bridge);
    // The page's image follows the store: one that failed loads once the store has it.
    connect(m_imageHandler, &PreviewImageHandler::imageAvailable, this, [this](const QString &source) {
        if (m_ready)
            Q_EMIT runScript(reloadImageScript(source), 0);
    });

    const QString directory = previewDirectory();
    if (!directory.isEmpty()) {
        m_pagePath = QDir::cleanPath(QDir(directory).absoluteFilePath(QStringLiteral("index.html")));
        m_pageURL = QUrl::fromLocalFile(m_pagePath);
    }
}

MarkdownPreviewController::~MarkdownPreviewController() = default;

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
    return m_imageHandler->store();
}

void MarkdownPreviewController::setImageStore(AttachmentImageStore *store)
{
    if (store == m_imageHandler->store())
        return;
    m_imageHandler->setStore(store);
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
    // An older render that fails after this one must not cover the newer
    // content with raw text.
    m_awaited.emplace(call, content);
    ++m_renderCalls;
    qCDebug(lcPreview, "render %d: %lld characters of %s", call, qint64(content.first.size()),
        qUtf8Printable(content.second));
    m_renderTime.start();
    Q_EMIT runScript(renderScript(content.first, content.second, call, m_failureMark), call);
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
        renderFailed(content);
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
        renderFailed(std::exchange(m_awaited, std::nullopt)->second);
    }
}

void MarkdownPreviewController::renderFailed(const Content &content)
{
    // Tried again at the next show of the same content; meanwhile the page
    // shows the raw document rather than nothing.
    if (m_rendered == content)
        m_rendered.reset();
    Q_EMIT runScript(fallbackScript(content.first), 0);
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
    // The page itself, in the main frame; no other page, frame, redirect or form.
    return mainFrame && url.isLocalFile() && !m_pagePath.isEmpty()
        && QDir::cleanPath(url.toLocalFile()) == m_pagePath;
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
