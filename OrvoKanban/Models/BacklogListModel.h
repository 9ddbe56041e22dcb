#pragma once

#include "BacklogDirectory.h"
#include "RowSyncListModel.h"

#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The backlog picker's list: the directory's filtered(query), kept in step by
// rows, so that a toggled bookmark moves one row and a new load touches only the
// rows that changed.
class BacklogListModel : public RowSyncListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(BacklogDirectory *directory READ directory WRITE setDirectory NOTIFY directoryChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // "backlogID", qint64
        NameRole, // "name", QString (also Qt::DisplayRole)
        DescriptionRole, // "description", QString, undefined when absent
        ProjectNameRole, // "projectName", QString, undefined when absent
        TicketCountRole, // "ticketCount", qint64, undefined when absent
        BookmarkedRole, // "bookmarked", bool
    };
    Q_ENUM(Role)

    explicit BacklogListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] BacklogDirectory *directory() const { return m_directory; }
    void setDirectory(BacklogDirectory *directory);
    [[nodiscard]] const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    [[nodiscard]] int count() const { return int(m_rows.size()); }

Q_SIGNALS:
    void directoryChanged();
    void queryChanged();
    void countChanged();

private:
    struct Row {
        BacklogSummary backlog;
        bool bookmarked = false;
    };

    [[nodiscard]] QList<Row> wantedRows() const;
    void sync();
    [[nodiscard]] static QList<int> changedRoles(const Row &from, const Row &to);

    QPointer<BacklogDirectory> m_directory;
    QString m_query;
    QList<Row> m_rows;
};
