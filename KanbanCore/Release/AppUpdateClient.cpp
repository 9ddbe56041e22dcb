#include "AppUpdateClient.h"

#include "AppUpdateError.h"
#include "AppVersion.h"
#include "Client/KanbanError.h"
#include "Client/NetworkReplies.h"

namespace {

const QString releaseURLKey = QStringLiteral("KanbanReleaseURL");
const QString timeoutKey = QStringLiteral("KanbanUpdateTimeout");
const QString versionKey = QStringLiteral("CFBundleShortVersionString");

// A number of any width; a Boolean or a numeric text is not one.
std::optional<double> number(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return std::nullopt;
    }
}

} // namespace

AppUpdateClient AppUpdateClient::make(
    const QUrl &feed, double timeout, std::shared_ptr<QNetworkAccessManager> networkAccess)
{
    const bool usable = feed.isValid() && feed.scheme() == u"https" && !feed.host().isEmpty()
        && feed.userName().isEmpty() && feed.password().isEmpty();
    // Written so that NaN fails too.
    if (!usable || !(timeout > 0))
        throw AppUpdateError::unavailableFeed();
    return AppUpdateClient(feed, timeout, networkAccess ? std::move(networkAccess) : makeNetworkAccess());
}

AppUpdateClient AppUpdateClient::fromInformation(
    const QVariantMap &information, std::shared_ptr<QNetworkAccessManager> networkAccess)
{
    const QVariant url = information.value(releaseURLKey);
    const std::optional<double> timeout = number(information.value(timeoutKey));
    if (url.typeId() != QMetaType::QString || !timeout)
        throw AppUpdateError::unavailableFeed();
    const QString text = url.toString();
    // QUrl lower-cases the scheme it parses; the setting must spell it exactly.
    if (!text.startsWith(QLatin1StringView("https:")))
        throw AppUpdateError::unavailableFeed();
    return make(QUrl(text, QUrl::StrictMode), *timeout, std::move(networkAccess));
}

QString AppUpdateClient::installedVersion(const QVariantMap &information)
{
    const QVariant version = information.value(versionKey);
    return version.typeId() == QMetaType::QString ? version.toString() : QStringLiteral("0.0.0");
}

QCoro::Task<std::optional<AppRelease>> AppUpdateClient::checkForUpdates(
    QVariantMap information, CancellationToken cancel)
{
    const AppUpdateClient client = fromInformation(information);
    co_return co_await client.check(installedVersion(information), std::move(cancel));
}

std::shared_ptr<QNetworkAccessManager> AppUpdateClient::makeNetworkAccess()
{
    auto *manager = new QNetworkAccessManager;
    manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    manager->setAutoDeleteReplies(false);
    // Replies may still be delivering their signals when the last copy goes
    // away; deleting the manager later keeps it alive through them.
    return std::shared_ptr<QNetworkAccessManager>(
        manager, [](QNetworkAccessManager *m) { m->deleteLater(); });
}

QCoro::Task<std::optional<AppRelease>> AppUpdateClient::check(
    QString currentVersion, CancellationToken cancel) const
{
    return run(*this, std::move(currentVersion), std::move(cancel));
}

QCoro::Task<std::optional<AppRelease>> AppUpdateClient::run(
    AppUpdateClient client, QString currentVersion, CancellationToken cancel)
{
    const AppVersion installed = AppVersion::make(currentVersion);

    QNetworkRequest request(client.m_feed);
    // Time-out, TLS trust, and cookies neither sent nor stored.
    NetworkReplies::applyTransport(request, client.m_timeout);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/json");

    NetworkReplies::Answer answer;
    try {
        answer = co_await NetworkReplies::fetch(
            *client.m_networkAccess, request, std::move(cancel), maximumFeedBytes);
    } catch (const KanbanError &) {
        // fetch's word for an answer that is not HTTP.
        throw AppUpdateError::invalidMetadata();
    }
    // Other 2xx codes too: only a 200 carries a release.
    if (answer.status != 200)
        throw AppUpdateError::http(answer.status);
    if (answer.bodyRefused)
        throw AppUpdateError::invalidMetadata();

    AppRelease release = AppRelease::decode(answer.body, client.m_feed);
    if (installed < AppVersion::make(release.version))
        co_return release;
    co_return std::nullopt;
}
