#include "ColumnTicketsModel.h"

#include <QSet>
#include <utility>

namespace {

template<typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QString markText(const QHash<qint64, BoardChanges::Kind> &marks, qint64 id)
{
    const auto it = marks.constFind(id);
    if (it == marks.cend())
        return {};
    switch (*it) {
    case BoardChanges::Kind::New:
        return QStringLiteral("New");
    case BoardChanges::Kind::Moved:
        return QStringLiteral("Moved");
    case BoardChanges::Kind::Changed:
        return QStringLiteral("Changed");
    }
    return {};
}

} // namespace

ColumnTicketsModel::ColumnTicketsModel(NameOf nameOf, QObject *parent)
    : QAbstractListModel(parent), m_nameOf(std::move(nameOf))
{
}

int ColumnTicketsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tickets.size());
}

QVariant ColumnTicketsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Ticket &t = m_tickets[index.row()];
    switch (role) {
    case IdRole:
        return t.id;
    case IssueKeyRole:
        return t.issueKey;
    case Qt::DisplayRole:
    case TitleRole:
        return t.title;
    case PriorityRole:
        return t.priority;
    case AssigneeNameRole:
        return m_names[index.row()];
    case AssigneeIdRole:
        return optionalValue(t.assigneeId);
    case DueDateRole:
        return t.dueDate.value_or(QString());
    case CommentCountRole:
        return optionalValue(t.commentCount);
    case ProgressRole:
        return optionalValue(t.progress);
    case AttachmentCountRole:
        return optionalValue(t.attachmentCount);
    case StatusRole:
        return t.status;
    case ChangeMarkRole:
        return markText(m_marks, t.id);
    }
    return {};
}

QHash<int, QByteArray> ColumnTicketsModel::roleNames() const
{
    return {
        { IdRole, "ticketID" },
        { IssueKeyRole, "issueKey" },
        { TitleRole, "title" },
        { PriorityRole, "priority" },
        { AssigneeNameRole, "assigneeName" },
        { AssigneeIdRole, "assigneeID" },
        { DueDateRole, "dueDate" },
        { CommentCountRole, "commentCount" },
        { ProgressRole, "progress" },
        { AttachmentCountRole, "attachmentCount" },
        { StatusRole, "status" },
        { ChangeMarkRole, "changeMark" },
    };
}

void ColumnTicketsModel::setTickets(const QList<Ticket> &tickets)
{
    const qsizetype countBefore = m_tickets.size();

    // 1. Rows whose ticket left the column, from the end so indexes stay valid.
    QSet<qint64> incoming;
    incoming.reserve(tickets.size());
    for (const Ticket &t : tickets)
        incoming.insert(t.id);
    for (qsizetype row = m_tickets.size() - 1; row >= 0;) {
        if (incoming.contains(m_tickets.at(row).id)) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !incoming.contains(m_tickets.at(first - 1).id))
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_tickets.remove(first, row - first + 1);
        m_names.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // 2. Walk the new order: keep, move up, or insert; then report changed rows.
    for (qsizetype i = 0; i < tickets.size(); ++i) {
        const Ticket &wanted = tickets[i];
        if (i < m_tickets.size() && m_tickets.at(i).id == wanted.id) {
            // fall through to the change check below
        } else {
            qsizetype from = -1;
            for (qsizetype j = i + 1; j < m_tickets.size(); ++j) {
                if (m_tickets.at(j).id == wanted.id) {
                    from = j;
                    break;
                }
            }
            if (from >= 0) {
                beginMoveRows({}, int(from), int(from), {}, int(i));
                m_tickets.move(from, i);
                m_names.move(from, i);
                endMoveRows();
            } else {
                // Inserts in a run (the usual "load more" append) are reported together.
                qsizetype end = i + 1;
                const auto held = [&](qint64 id) {
                    for (qsizetype j = i; j < m_tickets.size(); ++j) {
                        if (m_tickets.at(j).id == id)
                            return true;
                    }
                    return false;
                };
                while (end < tickets.size() && !held(tickets[end].id))
                    ++end;
                beginInsertRows({}, int(i), int(end - 1));
                for (qsizetype k = i; k < end; ++k) {
                    m_tickets.insert(k, tickets[k]);
                    m_names.insert(k, m_nameOf(tickets[k]));
                }
                endInsertRows();
                i = end - 1;
                continue;
            }
        }
        if (!(m_tickets.at(i) == wanted)) {
            m_tickets[i] = wanted;
            m_names[i] = m_nameOf(wanted);
            const QModelIndex at = index(int(i));
            Q_EMIT dataChanged(at, at);
        }
    }
    // Now equal row by row: share the caller's list (the board model's column)
    // rather than hold a second copy of every ticket.
    if (m_tickets.size() == tickets.size())
        m_tickets = tickets;
    if (m_tickets.size() != countBefore)
        Q_EMIT countChanged();
}

void ColumnTicketsModel::refreshNames()
{
    for (qsizetype row = 0; row < m_tickets.size(); ++row) {
        QString name = m_nameOf(m_tickets.at(row));
        if (name != m_names[row]) {
            m_names[row] = std::move(name);
            const QModelIndex at = index(int(row));
            Q_EMIT dataChanged(at, at, { AssigneeNameRole });
        }
    }
}

void ColumnTicketsModel::setMarks(const QHash<qint64, BoardChanges::Kind> &marks)
{
    const QHash<qint64, BoardChanges::Kind> previous = std::exchange(m_marks, marks);
    for (qsizetype row = 0; row < m_tickets.size(); ++row) {
        const qint64 id = m_tickets.at(row).id;
        const auto was = previous.constFind(id);
        const auto now = m_marks.constFind(id);
        const bool same
            = (was == previous.cend()) == (now == m_marks.cend()) && (was == previous.cend() || *was == *now);
        if (!same) {
            const QModelIndex at = index(int(row));
            Q_EMIT dataChanged(at, at, { ChangeMarkRole });
        }
    }
}

int ColumnTicketsModel::rowOf(qint64 ticketID) const
{
    for (qsizetype row = 0; row < m_tickets.size(); ++row) {
        if (m_tickets[row].id == ticketID)
            return int(row);
    }
    return -1;
}
