#include "PreviewImageHandler.h"

#include "Client/KanbanError.h"
#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "Models/AttachmentImageModel.h"
#include "Models/AttachmentImageStore.h"
#include "Records/TicketAttachment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QUrlQuery>
#include <QUuid>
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
    for (const Request &request : std::as_const(m_requests))
        request.cancel->cancel();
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

QString PreviewImageHandler::makeNamespaceName()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

void PreviewImageHandler::addNamespace(const QString &name)
{
    if (!name.isEmpty() && !m_namespaces.contains(name))
        m_namespaces.insert(name, {});
}

void PreviewImageHandler::removeNamespace(const QString &name)
{
    const auto found = m_namespaces.find(name);
    if (found == m_namespaces.end())
        return;
    disconnect(found->loaded);
    m_namespaces.erase(found);
    QList<QWebEngineUrlRequestJob *> jobs;
    for (auto it = m_requests.cbegin(); it != m_requests.cend(); ++it) {
        if (it->name == name)
            jobs.append(it.key());
    }
    for (QWebEngineUrlRequestJob *job : std::as_const(jobs)) {
        stop(job);
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }
}

void PreviewImageHandler::setStore(const QString &name, AttachmentImageStore *store)
{
    const auto found = m_namespaces.find(name);
    if (found == m_namespaces.end() || found->store == store)
        return;
    disconnect(found->loaded);
    found->store = store;
    found->failedSources.clear();
    if (store)
        found->loaded = connect(store, &AttachmentImageStore::imageLoaded, this,
            [this, name](const QString &url) { storeLoaded(name, url); });
}

AttachmentImageStore *PreviewImageHandler::store(const QString &name) const
{
    const auto found = m_namespaces.constFind(name);
    return found == m_namespaces.cend() ? nullptr : found->store.data();
}

void PreviewImageHandler::storeLoaded(const QString &name, const QString &url)
{
    // The store's key is the page's source itself (TicketAttachment::inlineImage).
    const auto found = m_namespaces.find(name);
    if (found != m_namespaces.end() && found->failedSources.remove(url))
        Q_EMIT imageAvailable(name, url);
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
    // The authority as the page wrote it: a name given out is lower-case hex,
    // and anything else names no namespace.
    const QString name = job->requestUrl().host(QUrl::FullyEncoded);
    const auto found = m_namespaces.constFind(name);
    if (name.isEmpty() || found == m_namespaces.cend()) {
        qCDebug(lcImages, "inline image of no open ticket refused");
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto source = std::make_shared<CancellationSource>();
    m_requests.insert(job, Request { name, source });
    connect(job, &QObject::destroyed, this, [this, job] { stop(job); });
    serve(job, name, found->store, source->token());
}

void PreviewImageHandler::stop(QWebEngineUrlRequestJob *job)
{
    if (const auto request = m_requests.take(job); request.cancel)
        request.cancel->cancel();
}

QCoro::Task<> PreviewImageHandler::serve(QWebEngineUrlRequestJob *job, QString name,
    QPointer<AttachmentImageStore> store, CancellationToken cancel)
{
    const QPointer<PreviewImageHandler> self(this);
    // Whether the job may still be answered: the handler exists, the engine has
    // not given the request up, and nobody cancelled it.
    const auto answerable = [&] { return self && !cancel.isCancelled() && self->m_requests.contains(job); };
    const std::optional<QString> source = sourceOf(job->requestUrl());
    try {
        if (!source || !store)
            throw KanbanError::invalidResponse();
        auto fetching = store->data(TicketAttachment::inlineImage(
            *source, QCoreApplication::translate("TicketAttachment", "Image"), 0));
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
        if (self && source) {
            if (const auto found = self->m_namespaces.find(name); found != self->m_namespaces.end())
                found->failedSources.insert(*source);
        }
        if (answerable()) {
            self->m_requests.remove(job);
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
        }
    }
}
