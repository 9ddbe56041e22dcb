#pragma once

#include "Records/BoardStatus.h"
#include "Records/Pagination.h"
#include "RowSyncListModel.h"

#include <QByteArrayView>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ColumnSelection;
class ColumnTicketsModel;

// The columns the board shows, one row per status in display order, with the
// paging and loading state of each. A column's cards and highlight are objects
// of their own (roles tickets and selection), so this model changes only when
// a column comes, goes or its paging changes.
class BoardColumnsModel : public RowSyncListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the board model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // Some column has a further page to load.
    Q_PROPERTY(bool anyHasMore READ anyHasMore NOTIFY anyHasMoreChanged)

public:
    // The roles, one a row of the field table in BoardColumnsModel.cpp: each
    // names the role (as QML reads it) and how its value follows from a
    // Column; data(), roleNames() and the changed roles all walk that table.
    // A role is Qt::UserRole + 1 + its row, and the name role also answers
    // Qt::DisplayRole. The role of that name, or -1.
    [[nodiscard]] static int role(QByteArrayView name);

    struct Column {
        BoardStatus status;
        std::optional<Pagination> pagination;
        int loadedCount = 0;
        bool loadingMore = false;
        ColumnTicketsModel *tickets = nullptr;
        ColumnSelection *selection = nullptr;

        bool operator==(const Column &) const = default;
    };

    using RowSyncListModel::RowSyncListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Column> &columnList() const { return m_columns; }
    void setColumns(const QList<Column> &columns);
    [[nodiscard]] bool anyHasMore() const { return m_anyHasMore; }

Q_SIGNALS:
    void countChanged();
    void anyHasMoreChanged();

private:
    [[nodiscard]] static QList<int> changedRoles(const Column &from, const Column &to);

    QList<Column> m_columns;
    bool m_anyHasMore = false;
};
