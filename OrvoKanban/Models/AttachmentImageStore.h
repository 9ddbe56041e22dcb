#pragma once

#include "Records/TicketAttachment.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ImageDiskCache;
class OrvoClient;
class SerialQueue;
struct TicketCacheKey;

// The image bytes of one open ticket: from memory, then from the shared disk
// cache, then from a Base64 "data:image/" address, and only then downloaded.
// Hands out only bytes that decode as an image within the decoder's bounds, and
// merges concurrent requests for one image into one load.
//
// Its state lives on the main thread; validation and file work run off it. The
// store may be destroyed while a load waits: the load still ends and its
// callers get its result.
class AttachmentImageStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the ticket detail")

public:
    // Callable from any task; must not depend on the caller staying alive.
    using Fetch = std::function<QCoro::Task<QByteArray>(TicketAttachment)>;

    static constexpr qint64 defaultMaximumCachedBytes = 16777216;
    static constexpr qint64 maximumDownloadBytes = 26214400;
    static constexpr qint64 maximumDataURLBytes = 36700160;

    AttachmentImageStore(
        Fetch fetch, std::shared_ptr<ImageDiskCache> disk, QString imageNamespace, QObject *parent = nullptr);
    ~AttachmentImageStore() override;

    // What the ticket detail uses: downloads with this client (invalidSession
    // without one), the shared disk cache, the ticket's key as namespace.
    [[nodiscard]] static std::unique_ptr<AttachmentImageStore> forTicket(
        std::optional<OrvoClient> client, const TicketCacheKey &ticket);
    // Downloads of at most maximumDownloadBytes with the client.
    [[nodiscard]] static Fetch fetching(std::optional<OrvoClient> client);

    [[nodiscard]] const QString &imageNamespace() const;
    [[nodiscard]] qint64 maximumCachedBytes() const;

    // SHA-256 of the namespace, a NUL and the url (empty when absent), in hex.
    [[nodiscard]] static QString key(const TicketAttachment &attachment, const QString &imageNamespace);

    // The bytes of a Base64 "data:image/" address, validated as an image. Throws
    // KanbanError::invalidResponse. Pure; safe on any thread.
    [[nodiscard]] static QByteArray dataURLBytes(const QString &url);
    // A failure of a load, for a log: a transport failure by its code only, as
    // Qt's text for it names the whole address, query included.
    [[nodiscard]] static QString describeFailure(const std::exception_ptr &failure);

    // Throws the download's error, or KanbanError::invalidResponse for bytes
    // that are no usable image. Failures are not remembered.
    [[nodiscard]] QCoro::Task<QByteArray> data(TicketAttachment attachment);

Q_SIGNALS:
    // A load of the image at this address succeeded: whoever failed to get it
    // earlier can have it now.
    void imageLoaded(const QString &url);

private:
    struct State;

    static QCoro::Task<QByteArray> readOrFetch(
        std::shared_ptr<State> state, TicketAttachment attachment, QString key);

    std::shared_ptr<State> m_state;
};
