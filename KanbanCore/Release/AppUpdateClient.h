#pragma once

#include "AppRelease.h"
#include "Client/Cancellation.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

// Asks the release feed whether a newer version exists; it never downloads
// anything. An immutable value, valid by construction; copies share one
// network manager. Failures are thrown: AppUpdateError, TransportError (Qt's
// own text) or DecodingError (the body is not the feed's record).
class AppUpdateClient {
public:
    // Throws AppUpdateError::unavailableFeed() unless the feed is https with a
    // host and neither user name nor password, and the time-out is positive.
    // Without a network manager a new one is made (makeNetworkAccess()).
    static AppUpdateClient make(
        const QUrl &feed, double timeout, std::shared_ptr<QNetworkAccessManager> networkAccess = {});

    // From the application's information dictionary: "KanbanReleaseURL" (text
    // that parses as a URL) and "KanbanUpdateTimeout" (a number, in seconds).
    // Either missing or unusable: AppUpdateError::unavailableFeed().
    static AppUpdateClient fromInformation(
        const QVariantMap &information, std::shared_ptr<QNetworkAccessManager> networkAccess = {});
    // "CFBundleShortVersionString", or "0.0.0" when it is missing or not text.
    [[nodiscard]] static QString installedVersion(const QVariantMap &information);

    // The check of the update window, reading the dictionary at every call: a
    // client from fromInformation() with a network manager of its own, asked with
    // installedVersion().
    static QCoro::Task<std::optional<AppRelease>> checkForUpdates(
        QVariantMap information, CancellationToken cancel = {});

    [[nodiscard]] const QUrl &feed() const { return m_feed; }
    [[nodiscard]] double timeout() const { return m_timeout; }
    [[nodiscard]] const std::shared_ptr<QNetworkAccessManager> &networkAccess() const
    {
        return m_networkAccess;
    }

    // The feed's release when it is newer than currentVersion, none when the
    // installed version is the same or newer. An invalid currentVersion fails
    // with AppUpdateError::invalidVersion() before any request.
    [[nodiscard]] QCoro::Task<std::optional<AppRelease>> check(
        QString currentVersion, CancellationToken cancel = {}) const;

    // Nothing on disk, no cookies kept, redirects followed unless they lead
    // from https to http.
    [[nodiscard]] static std::shared_ptr<QNetworkAccessManager> makeNetworkAccess();

    // The most a feed answer may hold: its record is a few hundred bytes, so a
    // longer body is not a feed, and one without end must not fill memory.
    // Past it the check fails with AppUpdateError::invalidMetadata().
    static constexpr qint64 maximumFeedBytes = qint64(1024) * 1024;

private:
    AppUpdateClient(QUrl feed, double timeout, std::shared_ptr<QNetworkAccessManager> networkAccess)
        : m_feed(std::move(feed)), m_timeout(timeout), m_networkAccess(std::move(networkAccess))
    {
    }

    // Takes its own copy, so the client a caller asked may go away meanwhile.
    static QCoro::Task<std::optional<AppRelease>> run(
        AppUpdateClient client, QString currentVersion, CancellationToken cancel);

    QUrl m_feed;
    double m_timeout;
    std::shared_ptr<QNetworkAccessManager> m_networkAccess;
};
