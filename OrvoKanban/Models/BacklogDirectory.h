#pragma once

#include "Client/Cancellation.h"
#include "Client/OrvoClient.h"
#include "Records/BacklogSummary.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PreferencesStore;

// The backlogs the signed-in user may view, offered by the backlog picker, and
// the user's bookmarks, which the picker lists first and which survive restarts.
// Main thread only.
//
// Every load takes a fresh generation token and applies its result, its error
// and the end of its loading flag only while that token is current, so a newer
// load or a reset makes an older one harmless; a cancelled load reports nothing.
class BacklogDirectory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the board model")

    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(QVariantList bookmarkedIDs READ bookmarkedIDValues NOTIFY bookmarkedIDsChanged)

public:
    explicit BacklogDirectory(PreferencesStore &defaults, QObject *parent = nullptr);

    // The viewable backlogs of the last completed load, in no particular order.
    [[nodiscard]] const QList<BacklogSummary> &items() const { return m_items; }
    [[nodiscard]] int count() const { return int(m_items.size()); }
    [[nodiscard]] bool loading() const { return m_loading; }
    // The message of the last failed load; empty when there is none.
    [[nodiscard]] QString error() const { return m_error; }
    // In the order they were bookmarked.
    [[nodiscard]] QList<qint64> bookmarkedIDs() const { return m_bookmarkedIDs; }
    [[nodiscard]] Q_INVOKABLE bool isBookmarked(qint64 id) const { return m_bookmarkedIDs.contains(id); }
    [[nodiscard]] QUuid generation() const { return m_generation; }

    // The items matching the query: bookmarked ones first, each group by name in
    // the order a file browser uses (case ignored, digit runs by value).
    [[nodiscard]] QList<BacklogSummary> filtered(const QString &query) const;

    // Stored at once under "bookmarkedBacklogIDs".
    Q_INVOKABLE void toggleBookmark(qint64 id);

    // Fetches every page and replaces the items; never fails, a failure goes to error().
    QCoro::Task<> load(OrvoClient client, CancellationToken cancel = {});
    // Back to an empty, idle directory; supersedes any running load. Bookmarks stay.
    void reset();

Q_SIGNALS:
    void itemsChanged();
    void loadingChanged();
    void errorChanged();
    void bookmarkedIDsChanged();

private:
    // None when the load was superseded, cancelled or outlived its directory.
    static QCoro::Task<std::optional<QList<BacklogSummary>>> fetchAll(
        QPointer<BacklogDirectory> self, OrvoClient client, QUuid token, CancellationToken cancel);
    [[nodiscard]] bool isCurrent(const QUuid &token) const { return m_generation == token; }

    QUuid renewGeneration();
    void setItems(QList<BacklogSummary> items);
    void setLoading(bool loading);
    void setError(const QString &error);
    [[nodiscard]] QVariantList bookmarkedIDValues() const;

    PreferencesStore &m_defaults;
    QList<BacklogSummary> m_items;
    bool m_loading = false;
    QString m_error;
    QList<qint64> m_bookmarkedIDs;
    QUuid m_generation = QUuid::createUuid();
};
