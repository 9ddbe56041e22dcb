#pragma once

#include "Records/Member.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

// The assignee filter's choices: "Everyone" (no filter) in row 0, then the
// backlog's members in the service's order. A list model, so that a view reads
// one row at a time however large the organisation.
class MemberListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the board model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        TextRole = Qt::UserRole + 1, // QString: the member's name, or "Everyone" (also Qt::DisplayRole)
        ValueRole, // qint64 user id, or null for "Everyone"
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // False when the members are the ones shown.
    bool setMembers(const QList<Member> &members);
    // The member with this user id (the later of two), or null.
    [[nodiscard]] const Member *member(qint64 userID) const;
    // The row of the member with this user id; 0 ("Everyone") for null or an unknown id.
    Q_INVOKABLE int rowOf(const QVariant &userID) const;
    // The user id of a row; null for "Everyone" and rows out of range.
    Q_INVOKABLE QVariant valueAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<Member> m_members;
    QHash<qint64, int> m_rowByUserID;
};
