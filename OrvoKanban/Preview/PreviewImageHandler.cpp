#include "PreviewImageHandler.h"

#include "Client/KanbanError.h"
#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "Models/AttachmentImageModel.h"
#include "Models/AttachmentImageStore.h"
#include "Records/TicketAttachment.h"

#include <QBuffer>
#include <QImageWriter>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

// Qt's PNG writer maps quality 80 to 89 onto zlib level 1: an order of
// magnitude faster than its default for pictures that only live in the page.
constexpr int pngQuality = 85;

// The first query item named "source", decoded once; the page encodes it as a
// query value, so "+" stays a plus sign.
std::optional<QString> sourceOf(const QUrl &url)
{
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("source"))
            return value.isEmpty() ? std::nullopt : std::optional(value);
    }
    return std::nullopt;
}

} // namespace

PreviewImageHandler::PreviewImageHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent) { }

PreviewImageHandler::~PreviewImageHandler()
{
    // Jobs still open are the engine's; their tasks end without answering.
    for (const auto &source : std::as_const(m_requests))
        source->cancel();
}

void PreviewImageHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(PreviewImageHandler::schemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: a page loaded from a file may use it; secure: no mixed-content downgrade.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

// The web engine must know the scheme before it makes its first profile. This
// library is loaded before any of its previews exist (by the program when the
// first ticket opens, by a test as it starts), so loading it is early enough.
void registerSchemeOnLoad()
{
    PreviewImageHandler::registerScheme();
}
Q_CONSTRUCTOR_FUNCTION(registerSchemeOnLoad)

} // namespace

void PreviewImageHandler::setStore(AttachmentImageStore *store)
{
    if (m_store == store)
        return;
    if (m_store)
        disconnect(m_store, &AttachmentImageStore::imageLoaded, this, &PreviewImageHandler::storeLoaded);
    m_store = store;
    m_failedSources.clear();
    if (m_store)
        connect(m_store, &AttachmentImageStore::imageLoaded, this, &PreviewImageHandler::storeLoaded);
}

void PreviewImageHandler::storeLoaded(const QString &url)
{
    // The store's key is the page's source itself (TicketAttachment::inlineImage).
    if (m_failedSources.remove(url))
        Q_EMIT imageAvailable(url);
}

QByteArray PreviewImageHandler::preview(const QByteArray &data)
{
    const QImage image = AttachmentImageModel::decode(data, maximumPixels);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly))
        throw KanbanError::invalidResponse();
    QImageWriter writer(&buffer, "png");
    writer.setQuality(pngQuality);
    if (!writer.write(image))
        throw KanbanError::invalidResponse();
    return png;
}

void PreviewImageHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    auto source = std::make_shared<CancellationSource>();
    m_requests.insert(job, source);
    connect(job, &QObject::destroyed, this, [this, job] { stop(job); });
    serve(job, source->token());
}

void PreviewImageHandler::stop(QWebEngineUrlRequestJob *job)
{
    if (const auto source = m_requests.take(job))
        source->cancel();
}

QCoro::Task<> PreviewImageHandler::serve(QWebEngineUrlRequestJob *job, CancellationToken cancel)
{
    const QPointer<PreviewImageHandler> self(this);
    // Whether the job may still be answered: the handler exists, the engine has
    // not given the request up, and nobody cancelled it.
    const auto answerable = [&] { return self && !cancel.isCancelled() && self->m_requests.contains(job); };
    const std::optional<QString> source = sourceOf(job->requestUrl());
    try {
        if (!source || !m_store)
            throw KanbanError::invalidResponse();
        auto fetching = m_store->data(TicketAttachment::inlineImage(*source, QStringLiteral("Image"), 0));
        const QByteArray bytes = co_await std::move(fetching);
        if (!answerable())
            co_return;
        auto converting = SerialQueue::perform(SerialQueue::make(), [bytes] { return preview(bytes); });
        const QByteArray png = co_await std::move(converting);
        if (!answerable())
            co_return;
        self->m_requests.remove(job);
        auto *body = new QBuffer(job);
        body->setData(png);
        body->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("image/png"), body);
    } catch (...) {
        qCDebug(lcImages, "inline image failed: %s",
            qUtf8Printable(AttachmentImageStore::describeFailure(std::current_exception())));
        if (self && source)
            self->m_failedSources.insert(*source);
        if (answerable()) {
            self->m_requests.remove(job);
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
        }
    }
}
