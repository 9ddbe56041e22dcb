#pragma once

#include "Client/Cancellation.h"
#include "Models/AttachmentImageStore.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWebEngineUrlSchemeHandler>
#include <memory>

class QWebEngineUrlRequestJob;

// Answers the preview pages' kanban-image requests with the ticket's image
// bytes from the attachment image store, re-encoded as a bounded PNG, so a
// page never reaches the network itself and images carry the user's session
// only where the store sends it.
//
// One handler serves every page of a profile, each ticket's page in a
// namespace of its own: the URL's authority names it, an unguessable name
// that only that ticket's page knows. A request answers from the store of its
// namespace; a name not added, or removed when its page went, answers nothing.
class PreviewImageHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT

public:
    static constexpr QLatin1StringView scheme { "kanban-image" };
    static constexpr int maximumPixels = 1600;
    [[nodiscard]] static QByteArray schemeName() { return { scheme.data(), qsizetype(scheme.size()) }; }

    explicit PreviewImageHandler(QObject *parent = nullptr);
    ~PreviewImageHandler() override;

    // Registers the scheme with the web engine, before its first profile;
    // done once, as this library loads.
    static void registerScheme();

    // A new name for a namespace: 128 random bits in lower-case hex.
    [[nodiscard]] static QString makeNamespaceName();
    // The namespace serves no store until one is set; its name is the URL
    // authority its page must use.
    void addNamespace(const QString &name);
    // Its requests still being served fail, and the name answers nothing more.
    void removeNamespace(const QString &name);
    void setStore(const QString &name, AttachmentImageStore *store);
    [[nodiscard]] AttachmentImageStore *store(const QString &name) const;
    [[nodiscard]] qsizetype namespaceCount() const { return m_namespaces.size(); }
    // Requests being served, for tests and the view's own checks.
    [[nodiscard]] qsizetype requestsInFlight() const { return m_requests.size(); }

    // The picture of the bytes as PNG, its longer side at most maximumPixels.
    // Throws KanbanError::invalidResponse. Pure; safe on any thread.
    [[nodiscard]] static QByteArray preview(const QByteArray &data);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

Q_SIGNALS:
    // An image the page of the namespace failed to get is in its store now
    // (the image viewer's Retry loaded it): the page may ask for it again.
    void imageAvailable(const QString &name, const QString &source);

private:
    struct Namespace {
        QPointer<AttachmentImageStore> store;
        QMetaObject::Connection loaded;
        // Sources of the store whose requests failed, until the store has them.
        QSet<QString> failedSources;
    };
    struct Request {
        QString name; // of its namespace
        std::shared_ptr<CancellationSource> cancel;
    };

    void storeLoaded(const QString &name, const QString &url);

    QCoro::Task<> serve(QWebEngineUrlRequestJob *job, QString name, QPointer<AttachmentImageStore> store,
        CancellationToken cancel);
    void stop(QWebEngineUrlRequestJob *job);

    QHash<QString, Namespace> m_namespaces;
    // The web engine destroys a job when it gives the request up; until then
    // the job's entry here is the only licence to answer it.
    QHash<QWebEngineUrlRequestJob *, Request> m_requests;
};
