#include "AppUpdateModel.h"

#include "Errors/DisplayableError.h"
#include "Release/AppUpdateClient.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QPointer>
#include <exception>

AppUpdateModel::AppUpdateModel(QString currentVersion, Fetch fetch, QObject *parent)
    : AppUpdateModel(std::move(currentVersion), std::move(fetch), Installation {}, parent)
{
}

AppUpdateModel::AppUpdateModel(
    QString currentVersion, Fetch fetch, Installation installation, QObject *parent)
    : QObject(parent),
      m_currentVersion(std::move(currentVersion)),
      m_fetch(std::move(fetch)),
      m_installation(installation)
{
}

AppUpdateModel *AppUpdateModel::live(const QVariantMap &information, QObject *parent)
{
    return live(information, false, parent);
}

AppUpdateModel *AppUpdateModel::live(const QVariantMap &information, bool packaged, QObject *parent)
{
    // A feed that is named but unusable is a fault of the build, which the check reports.
    const Installation installation { information.contains(QStringLiteral("KanbanReleaseURL")), packaged };
    return new AppUpdateModel(
        AppUpdateClient::installedVersion(information),
        [information](CancellationToken cancel) {
            return AppUpdateClient::checkForUpdates(information, std::move(cancel));
        },
        installation, parent);
}

QVariantMap AppUpdateModel::buildInformation()
{
    QVariantMap information;
    // An empty cache variable means the build has no feed, as if the key were unset.
    const QString releaseURL = QStringLiteral(ORVO_KANBAN_RELEASE_URL);
    if (!releaseURL.isEmpty())
        information.insert(QStringLiteral("KanbanReleaseURL"), releaseURL);
    // Passed as text so that a value that is no number leaves the key out
    // (the check then reports the feed as not configured) instead of breaking the build.
    bool isNumber = false;
    // Surrounding spaces are dropped: " 30 " gives 30.0, while an empty text fails the conversion
    // and adds no key.
    const double timeout = QStringLiteral(ORVO_KANBAN_UPDATE_TIMEOUT).trimmed().toDouble(&isNumber);
    if (isNumber)
        information.insert(QStringLiteral("KanbanUpdateTimeout"), timeout);
    information.insert(QStringLiteral("CFBundleShortVersionString"), QStringLiteral(ORVO_KANBAN_VERSION));
    return information;
}

QString AppUpdateModel::latestVersion() const
{
    return m_latest ? m_latest->version : QString();
}

QUrl AppUpdateModel::latestDownloadURL() const
{
    return m_latest ? m_latest->downloadURL : QUrl();
}

QString AppUpdateModel::latestRequirement() const
{
    if (!m_latest)
        return {};
    //: Under a new version in the update window: %1 the lowest system version it runs on, %2 the processor
    //: ("x86-64").
    return QCoreApplication::translate("AppUpdateView", "Requires %1+ · %2")
        .arg(m_latest->minimumMacos, AppRelease::processorName());
}

QCoro::Task<> AppUpdateModel::check(CancellationToken cancel)
{
    if (m_checking)
        co_return;
    const QPointer<AppUpdateModel> self(this);
    setChecking(true);
    setChecked(false);
    setError({});
    setLatest(std::nullopt);

    // The frame keeps its own copy, so the operation outlives a model destroyed meanwhile.
    const Fetch fetch = m_fetch;
    std::optional<AppRelease> release;
    std::optional<QString> failure;
    try {
        release = co_await fetch(cancel);
    } catch (const DisplayableError &error) {
        failure = error.errorDescription();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (cancel.isCancelled()) {
        setChecking(false);
        co_return;
    }
    if (failure) {
        setError(*failure);
        setChecking(false);
        co_return;
    }
    setLatest(release);
    setChecked(true);
    setChecking(false);
}

void AppUpdateModel::checkIn(TaskScope *scope)
{
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    check(TaskScope::tokenOf(scope));
}

void AppUpdateModel::openDownload()
{
    if (m_latest)
        QDesktopServices::openUrl(m_latest->downloadURL);
}

void AppUpdateModel::setChecking(bool checking)
{
    if (m_checking == checking)
        return;
    m_checking = checking;
    Q_EMIT checkingChanged();
}

void AppUpdateModel::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    Q_EMIT checkedChanged();
}

void AppUpdateModel::setLatest(const std::optional<AppRelease> &latest)
{
    // Compares whole optionals, so going from none to none emits nothing.
    if (m_latest == latest)
        return;
    m_latest = latest;
    Q_EMIT latestChanged();
}

void AppUpdateModel::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}
