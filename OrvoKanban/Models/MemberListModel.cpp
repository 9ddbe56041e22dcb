/*
 * Presents a fixed "no filter" row followed by the members, so the member at list position i sits
 * in row i + 1 and list accesses by row subtract one. setMembers replaces the list together with a
 * hash from user id to row, and member and rowOf look ids up in that hash instead of scanning. The
 * two must change together, because member uses a stored row as a list position.
 */
#include "MemberListModel.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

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
        return row == 0
            ? //: The first choice of the board header's assignee picker: tickets of every assignee.
            QCoreApplication::translate("BoardHeader", "Everyone")
            : m_members.at(row - 1).userName;
    case ValueRole:
        // A QVariant holding nullptr reaches QML as null; an empty QVariant would arrive as
        // undefined.
        return row == 0 ? QVariant::fromValue(nullptr) : QVariant(m_members.at(row - 1).userId);
    }
    return {};
}

QHash<int, QByteArray> MemberListModel::roleNames() const
{
    return { { TextRole, "text" }, { ValueRole, "value" } };
}

bool MemberListModel::setMembers(const QList<Member> &members)
{
    if (m_members == members)
        return false;
    // Of two members with one id the later one counts, as in a dictionary
    // filled in order.
    QHash<qint64, int> rows;
    rows.reserve(members.size());
    // Rows are stored, not list positions: ids 5, 7, 5 give row 3 for 5 and row 2 for 7.
    for (qsizetype i = 0; i < members.size(); ++i)
        rows.insert(members.at(i).userId, int(i) + 1);

    // The size test comes first because std::equal is given no end for the second list.
    const bool sameIDs = m_members.size() == members.size()
        && std::equal(m_members.cbegin(), m_members.cend(), members.cbegin(),
            [](const Member &a, const Member &b) { return a.userId == b.userId; });
    if (sameIDs) {
        // Only names or e-mail addresses changed: the rows stay.
        const QList<Member> before = std::exchange(m_members, members);
        m_rowByUserID = std::move(rows);
        // The signals go out after the list and the hash are in place, so a view that reads back
        // at once gets the new name. A changed e-mail address alone signals nothing here, but the
        // call still returns true.
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (before.at(i).userName != members.at(i).userName)
                Q_EMIT dataChanged(index(int(i) + 1), index(int(i) + 1), { Qt::DisplayRole, TextRole });
        }
        return true;
    }
    // Another member list (another backlog): made again in one step.
    const bool resized = m_members.size() != members.size();
    beginResetModel();
    m_members = members;
    m_rowByUserID = std::move(rows);
    endResetModel();
    if (resized)
        Q_EMIT countChanged();
    return true;
}

const Member *MemberListModel::member(qint64 userID) const
{
    const auto it = m_rowByUserID.constFind(userID);
    // The pointer leads into m_members, so it must not be kept across setMembers.
    return it == m_rowByUserID.cend() ? nullptr : &m_members.at(*it - 1);
}

int MemberListModel::rowOf(const QVariant &userID) const
{
    if (!userID.isValid() || userID.isNull())
        return 0;
    bool ok = false;
    const qint64 id = userID.toLongLong(&ok);
    // A value that does not convert to a number ends in row 0, like an unknown id.
    return ok ? m_rowByUserID.value(id, 0) : 0;
}

QVariant MemberListModel::valueAt(int row) const
{
    if (row <= 0 || row > m_members.size())
        return QVariant::fromValue(nullptr);
    return m_members.at(row - 1).userId;
}
