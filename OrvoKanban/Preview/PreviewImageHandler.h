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

// Answers the preview page's kanban-image requests with the ticket's image
// bytes from the attachment image store, re-encoded as a bounded PNG, so the
// page never reaches the network itself and images carry the user's session
// only where the store sends it.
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

    void setStore(AttachmentImageStore *store);
    [[nodiscard]] AttachmentImageStore *store() const { return m_store; }
    // Requests being served, for tests and the view's own checks.
    [[nodiscard]] qsizetype requestsInFlight() const { return m_requests.size(); }

    // The picture of the bytes as PNG, its longer side at most maximumPixels.
    // Throws KanbanError::invalidResponse. Pure; safe on any thread.
    [[nodiscard]] static QByteArray preview(const QByteArray &data);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

Q_SIGNALS:
    // An image the page failed to get is in the store now (the image viewer's
    // Retry loaded it): the page may ask for it again.
    void imageAvailable(const QString &source);

private:
    void storeLoaded(const QString &url);

    QCoro::Task<> serve(QWebEngineUrlRequestJob *job, CancellationToken cancel);
    void stop(QWebEngineUrlRequestJob *job);

    QPointer<AttachmentImageStore> m_store;
    // Sources of the store whose requests failed, until the store has them.
    QSet<QString> m_failedSources;
    // The web engine destroys a job when it gives the request up; until then
    // the job's entry here is the only licence to answer it.
    QHash<QWebEngineUrlRequestJob *, std::shared_ptr<CancellationSource>> m_requests;
};
