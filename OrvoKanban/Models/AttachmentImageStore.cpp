#include "AttachmentImageStore.h"

#include "AttachmentImageModel.h"
#include "Client/KanbanError.h"
#include "Client/OrvoClient.h"
#include "Client/TransportError.h"
#include "Files/SerialQueue.h"
#include "Logging/LoggingCategories.h"
#include "Storage/ImageDiskCache.h"
#include "TicketCache/TicketCacheKey.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <exception>

// One load in progress; every request for its key waits for `finished`.
class AttachmentImageLoad : public QObject {
    Q_OBJECT
public:
    bool done = false;
    QByteArray bytes;
    std::exception_ptr failure;

Q_SIGNALS:
    void finished();
};

// Shared with the loads in flight, so that they outlive the store. Touched on
// the main thread only.
struct AttachmentImageStore::State {
    Fetch fetch;
    std::shared_ptr<ImageDiskCache> disk;
    QString imageNamespace;
    QHash<QString, QByteArray> cache;
    qint64 cachedBytes = 0;
    QHash<QString, std::shared_ptr<AttachmentImageLoad>> pending;
    qint64 maximumCachedBytes = defaultMaximumCachedBytes;
    // Validation decodes, one after another, off the main thread.
    std::shared_ptr<SerialQueue> queue = SerialQueue::make();
};

namespace {

// A key's first digits tell its images apart in a log.
QByteArray shortKey(const QString &key)
{
    return key.left(12).toLatin1();
}

void validate(const QByteArray &bytes)
{
    (void)AttachmentImageModel::decode(bytes, 1);
}

QCoro::Task<QByteArray> download(std::optional<OrvoClient> client, TicketAttachment attachment)
{
    if (!client)
        throw KanbanError::invalidSession();
    auto task = client->attachment(std::move(attachment), AttachmentImageStore::maximumDownloadBytes);
    co_return co_await std::move(task);
}

// A failed disk write costs only the next run's download.
QCoro::Task<> writeIgnoringFailure(std::shared_ptr<ImageDiskCache> disk, QByteArray bytes, QString key)
{
    if (!disk)
        co_return;
    try {
        const QByteArray name = shortKey(key);
        auto task = disk->write(std::move(bytes), std::move(key));
        co_await std::move(task);
        qCDebug(lcCache, "image cache wrote %s", name.constData());
    } catch (...) {
        qCDebug(lcImages, "image not kept on disk: %s",
            qUtf8Printable(AttachmentImageStore::describeFailure(std::current_exception())));
    }
}

} // namespace

QByteArray AttachmentImageStore::dataURLBytes(const QString &url)
{
    const QByteArray text = url.toUtf8();
    if (text.size() > AttachmentImageStore::maximumDataURLBytes)
        throw KanbanError::invalidResponse();
    const qsizetype comma = text.indexOf(',');
    if (comma < 0 || !text.first(comma).endsWith(";base64"))
        throw KanbanError::invalidResponse();
    auto decoded = QByteArray::fromBase64Encoding(
        text.sliced(comma + 1), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw KanbanError::invalidResponse();
    validate(decoded.decoded);
    return decoded.decoded;
}

QString AttachmentImageStore::describeFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError &error) {
        // untranslated: for the log only
        return QStringLiteral("transfer failed (network error %1)").arg(int(error.error()));
    } catch (const std::exception &error) {
        return messageOf(error);
    } catch (...) {
        // untranslated: for the log only
        return QStringLiteral("unknown failure");
    }
}

AttachmentImageStore::AttachmentImageStore(
    Fetch fetch, std::shared_ptr<ImageDiskCache> disk, QString imageNamespace, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->fetch = std::move(fetch);
    m_state->disk = std::move(disk);
    m_state->imageNamespace = std::move(imageNamespace);
}

AttachmentImageStore::~AttachmentImageStore() = default;

std::unique_ptr<AttachmentImageStore> AttachmentImageStore::forTicket(
    std::optional<OrvoClient> client, const TicketCacheKey &ticket)
{
    return std::make_unique<AttachmentImageStore>(
        fetching(std::move(client)), ImageDiskCache::shared(), ticket.digest);
}

AttachmentImageStore::Fetch AttachmentImageStore::fetching(std::optional<OrvoClient> client)
{
    // Not a coroutine itself: the client travels into the coroutine's own frame.
    return [client = std::move(client)](
               TicketAttachment attachment) { return download(client, std::move(attachment)); };
}

const QString &AttachmentImageStore::imageNamespace() const
{
    return m_state->imageNamespace;
}

qint64 AttachmentImageStore::maximumCachedBytes() const
{
    return m_state->maximumCachedBytes;
}

QString AttachmentImageStore::key(const TicketAttachment &attachment, const QString &imageNamespace)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(imageNamespace.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(attachment.url.value_or(QString()).toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<QByteArray> AttachmentImageStore::data(TicketAttachment attachment)
{
    // From here on only the shared state is used: `this` may be gone after a wait.
    const std::shared_ptr<State> state = m_state;
    const QPointer<AttachmentImageStore> self(this);
    const QString url = attachment.url.value_or(QString());
    const QString key = AttachmentImageStore::key(attachment, state->imageNamespace);
    if (const auto cached = state->cache.constFind(key); cached != state->cache.cend()) {
        qCDebug(lcCache, "image memory hit for %s", shortKey(key).constData());
        co_return *cached;
    }
    // Declared outside the condition: g++ 12 loses a condition variable across a wait.
    const std::shared_ptr<AttachmentImageLoad> running = state->pending.value(key);
    if (running) {
        if (!running->done) {
            auto finished = qCoro(running.get(), &AttachmentImageLoad::finished);
            co_await std::move(finished);
        }
        if (running->failure)
            std::rethrow_exception(running->failure);
        // A copy: co_return would move out of the shared load, the other waiters' too.
        QByteArray bytes = running->bytes;
        co_return bytes;
    }

    const auto load = std::make_shared<AttachmentImageLoad>();
    state->pending.insert(key, load);
    try {
        auto task = readOrFetch(state, std::move(attachment), key);
        load->bytes = co_await std::move(task);
    } catch (...) {
        load->failure = std::current_exception();
    }
    load->done = true;
    if (!load->failure && load->bytes.size() <= state->maximumCachedBytes) {
        // Eviction empties everything at once rather than tracking use.
        if (state->cachedBytes + load->bytes.size() > state->maximumCachedBytes) {
            state->cache.clear();
            state->cachedBytes = 0;
        }
        state->cachedBytes -= state->cache.value(key).size();
        state->cache.insert(key, load->bytes);
        state->cachedBytes += load->bytes.size();
    }
    state->pending.remove(key);
    Q_EMIT load->finished();
    if (!load->failure && self)
        Q_EMIT self->imageLoaded(url);
    if (load->failure)
        std::rethrow_exception(load->failure);
    QByteArray bytes = load->bytes;
    co_return bytes;
}

QCoro::Task<QByteArray> AttachmentImageStore::readOrFetch(
    std::shared_ptr<State> state, TicketAttachment attachment, QString key)
{
    // Tasks are named, never temporaries inside the co_await: g++ 12 destroys those twice.
    const auto check = [state](QByteArray bytes) {
        auto job = [bytes = std::move(bytes)] { validate(bytes); };
        return SerialQueue::perform(state->queue, std::move(job));
    };

    if (state->disk) {
        std::optional<QByteArray> stored;
        try {
            auto reading = state->disk->read(key);
            stored = co_await std::move(reading);
        } catch (...) {
            // A read failure counts as a miss.
            qCDebug(lcImages, "image cache of %s unreadable: %s", shortKey(key).constData(),
                qUtf8Printable(AttachmentImageStore::describeFailure(std::current_exception())));
        }
        qCDebug(lcCache, "image disk %s for %s", stored ? "hit" : "miss", shortKey(key).constData());
        if (stored) {
            bool usable = true;
            try {
                auto checking = check(*stored);
                co_await std::move(checking);
            } catch (...) {
                usable = false;
                qCDebug(lcImages, "stored image %s does not decode, fetched again: %s",
                    shortKey(key).constData(),
                    qUtf8Printable(AttachmentImageStore::describeFailure(std::current_exception())));
            }
            if (usable)
                co_return *stored;
            auto removing = state->disk->remove(key);
            co_await std::move(removing);
        }
    }

    const QString url = attachment.url.value_or(QString());
    if (url.startsWith(QLatin1StringView("data:image/"))) {
        auto job = [url] { return dataURLBytes(url); };
        auto decoding = SerialQueue::perform(state->queue, std::move(job));
        QByteArray bytes = co_await std::move(decoding);
        auto writing = writeIgnoringFailure(state->disk, bytes, key);
        co_await std::move(writing);
        co_return bytes;
    }

    auto fetching = state->fetch(std::move(attachment));
    QByteArray bytes = co_await std::move(fetching);
    auto checking = check(bytes);
    co_await std::move(checking);
    qCDebug(lcImages, "image %s downloaded, %lld bytes", shortKey(key).constData(), qint64(bytes.size()));
    auto writing = writeIgnoringFailure(state->disk, bytes, key);
    co_await std::move(writing);
    co_return bytes;
}

#include "AttachmentImageStore.moc"
