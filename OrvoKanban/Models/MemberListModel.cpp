#include "MemberListModel.h"

#include <algorithm>

int MemberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_members.size()) + 1;
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case TextRole:
        return row == 0 ? QStringLiteral("Everyone") : m_members.at(row - 1).userName;
    case ValueRole:
        return row == 0 ? QVariant::fromValue(nullptr) : QVariant(m_members.at(row - 1).userId);
    }
    return {};
}

QHash<int, QByteArray> MemberListModel::roleNames() const
{
    return { { TextRole, "text" }, { ValueRole, "value" } };
}

void MemberListModel::setMembers(const QList<Member> &members)
{
    if (m_members == members)
        return;
    QHash<qint64, int> rows;
    rows.reserve(members.size());
    // From the end, so that of two members with one id the first row wins.
    for (qsizetype i = members.size() - 1; i >= 0; --i)
        rows.insert(members.at(i).userId, int(i) + 1);

    const bool sameIDs = m_members.size() == members.size()
        && std::equal(m_members.cbegin(), m_members.cend(), members.cbegin(),
            [](const Member &a, const Member &b) { return a.userId == b.userId; });
    if (sameIDs) {
        // Only names or e-mail addresses changed: the rows stay.
        for (qsizetype i = 0; i < members.size(); ++i) {
            const bool renamed = m_members.at(i).userName != members.at(i).userName;
            m_members[i] = members.at(i);
            if (renamed)
                Q_EMIT dataChanged(index(int(i) + 1), index(int(i) + 1), { Qt::DisplayRole, TextRole });
        }
        m_rowByUserID = std::move(rows);
        return;
    }
    // Another member list (another backlog): made again in one step.
    const bool resized = m_members.size() != members.size();
    beginResetModel();
    m_members = members;
    m_rowByUserID = std::move(rows);
    endResetModel();
    if (resized)
        Q_EMIT countChanged();
}

int MemberListModel::rowOf(const QVariant &userID) const
{
    if (!userID.isValid() || userID.isNull())
        return 0;
    bool ok = false;
    const qint64 id = userID.toLongLong(&ok);
    return ok ? m_rowByUserID.value(id, 0) : 0;
}

QVariant MemberListModel::valueAt(int row) const
{
    if (row <= 0 || row > m_members.size())
        return QVariant::fromValue(nullptr);
    return m_members.at(row - 1).userId;
}
