#pragma once

#include "Client/Cancellation.h"
#include "Release/AppRelease.h"
#include "TaskScope.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The state of the update sheet: whether a check runs, how the last one ended
// and the newer release it found. Lives on the main thread; the application
// makes one for its whole run.
class AppUpdateModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the one update model")

    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
    Q_PROPERTY(bool hasFeed READ hasFeed CONSTANT)
    Q_PROPERTY(bool packaged READ packaged CONSTANT)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool checked READ checked NOTIFY checkedChanged)
    Q_PROPERTY(bool hasLatest READ hasLatest NOTIFY latestChanged)
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY latestChanged)
    Q_PROPERTY(QUrl latestDownloadURL READ latestDownloadURL NOTIFY latestChanged)
    Q_PROPERTY(QString latestRequirement READ latestRequirement NOTIFY latestChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // One check: the newer release, none when the installed version is
    // current, or a thrown failure whose message the sheet shows.
    using Fetch = std::function<QCoro::Task<std::optional<AppRelease>>(CancellationToken)>;

    // How this copy was built and installed, which decides what the sheet offers.
    struct Installation {
        // The build names a release feed; a build without one has nothing to check.
        bool hasFeed = true;
        // Installed by the system's package manager, which then updates it too.
        bool packaged = false;
    };

    AppUpdateModel(QString currentVersion, Fetch fetch, QObject *parent = nullptr);
    AppUpdateModel(QString currentVersion, Fetch fetch, Installation installation, QObject *parent = nullptr);

    // Checks the feed named by the information dictionary, read anew at every
    // check, so a failure of the settings shows as the check's error. The
    // build has a feed when the dictionary names one at all.
    static AppUpdateModel *live(const QVariantMap &information, QObject *parent = nullptr);
    static AppUpdateModel *live(const QVariantMap &information, bool packaged, QObject *parent = nullptr);
    // The dictionary compiled into this build from its CMake cache variables.
    [[nodiscard]] static QVariantMap buildInformation();

    [[nodiscard]] const QString &currentVersion() const { return m_currentVersion; }
    [[nodiscard]] bool hasFeed() const { return m_installation.hasFeed; }
    [[nodiscard]] bool packaged() const { return m_installation.packaged; }
    [[nodiscard]] bool checking() const { return m_checking; }
    [[nodiscard]] bool checked() const { return m_checked; }
    [[nodiscard]] const std::optional<AppRelease> &latest() const { return m_latest; }
    [[nodiscard]] bool hasLatest() const { return m_latest.has_value(); }
    [[nodiscard]] QString latestVersion() const;
    [[nodiscard]] QUrl latestDownloadURL() const;
    [[nodiscard]] QString latestRequirement() const;
    // Empty when the last check did not fail.
    [[nodiscard]] const QString &error() const { return m_error; }

    // Never fails: the outcome lands in the properties. A check while one runs
    // returns at once; a cancelled check only ends its checking flag.
    QCoro::Task<> check(CancellationToken cancel = {});
    // Without a scope the check runs on until it ends.
    Q_INVOKABLE void checkIn(TaskScope *scope);
    // Hands the newer release's address to the user's browser.
    Q_INVOKABLE void openDownload();

Q_SIGNALS:
    void checkingChanged();
    void checkedChanged();
    void latestChanged();
    void errorChanged();

private:
    void setChecking(bool checking);
    void setChecked(bool checked);
    void setLatest(const std::optional<AppRelease> &latest);
    void setError(const QString &error);

    const QString m_currentVersion;
    const Fetch m_fetch;
    const Installation m_installation;
    bool m_checking = false;
    bool m_checked = false;
    std::optional<AppRelease> m_latest;
    QString m_error;
};
