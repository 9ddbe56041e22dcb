/*
 * Holds one column's tickets and answers a view's role requests from them. Three parallel lists
 * carry a row's state: the ticket, its assignee name and the calendar days of its dates, so every
 * change of rows has to touch all three alike. New lists come in through setTickets, which hands a
 * row adapter to syncRows and keeps ids as the identity of a row. Names, change marks and the
 * current day can change without the tickets, and each has its own path that reports just the
 * roles concerned. The day-based roles are computed on request from the stored days and the
 * clock's today.
 */
#include "ColumnTicketsModel.h"

#include "BoardClock.h"

#include <QSet>
#include <utility>

namespace {

// An absent value becomes an invalid QVariant, which keeps "no count sent" apart from a count of
// 0.
template<typename T> QVariant optionalValue(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

} // namespace

QString ColumnTicketsModel::markText(const QHash<qint64, BoardChanges::Kind> &marks, qint64 id)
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

ColumnTicketsModel::ColumnTicketsModel(NameOf nameOf, QObject *parent, BoardClock *clock)
    : RowSyncListModel(parent),
      m_nameOf(std::move(nameOf)),
      m_clock(clock),
      m_reader(clock ? clock->zone() : QTimeZone::utc())
{
    // The model is the connection's receiver, so the connection ends with the model even when the
    // clock lives on.
    if (clock)
        connect(clock, &BoardClock::dayChanged, this, &ColumnTicketsModel::takeNewDay);
}

ColumnTicketsModel::Days ColumnTicketsModel::daysOf(const Ticket &ticket)
{
    // Without a clock both days stay invalid, and the reader's UTC fallback is not consulted.
    if (!m_clock)
        return {};
    return { ticket.dueDate ? m_reader.dayOf(*ticket.dueDate) : QDate(),
        ticket.updatedAt ? m_reader.dayOf(*ticket.updatedAt) : QDate() };
}

void ColumnTicketsModel::takeNewDay()
{
    // An empty list has no first or last index to report, so it leaves here.
    if (!m_clock || m_tickets.isEmpty())
        return;
    // Stored days are calendar dates and outlast midnight; a new zone, however, can move a
    // timestamp to another day: 23:30 UTC is already tomorrow at UTC+1.
    if (m_clock->zone() != m_reader.zone()) {
        m_reader = TicketDays(m_clock->zone());
        for (qsizetype row = 0; row < m_tickets.size(); ++row)
            m_days[row] = daysOf(m_tickets.at(row));
    }
    // Sent for every row even when no stored day changed, because data() measures both roles
    // against today.
    Q_EMIT dataChanged(index(0), index(int(m_tickets.size()) - 1), { DueStateRole, DaysUnchangedRole });
}

int ColumnTicketsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_tickets.size());
}

QVariant ColumnTicketsModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes that are invalid, out of range or from another model, which keeps the row
    // subscripts below within the lists.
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
    case DueStateRole:
        // Whether a due date exists is passed separately, since the day alone can't tell: without
        // a clock it is invalid even for a ticket that has a date.
        return int(TicketDays::due(
            m_days[index.row()].due, t.dueDate.has_value(), m_clock ? m_clock->today() : QDate()));
    case DaysUnchangedRole:
        return TicketDays::daysUnchanged(m_days[index.row()].changed, m_clock ? m_clock->today() : QDate());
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
        { DueStateRole, "dueState" },
        { DaysUnchangedRole, "daysUnchanged" },
    };
}

void ColumnTicketsModel::setTickets(const QList<Ticket> &tickets)
{
    struct Rows {
        ColumnTicketsModel &model;
        const QList<Ticket> &wanted;

        qsizetype size() const { return model.m_tickets.size(); }
        qsizetype wantedSize() const { return wanted.size(); }
        qint64 key(qsizetype row) const { return model.m_tickets.at(row).id; }
        qint64 wantedKey(qsizetype i) const { return wanted.at(i).id; }
        void remove(qsizetype first, qsizetype count)
        {
            model.m_tickets.remove(first, count);
            model.m_names.remove(first, count);
            model.m_days.remove(first, count);
        }
        // Opens the gap in all three lists first, then fills it. With row 2, first 5 and count 2,
        // rows 2 and 3 take the name and days of wanted tickets 5 and 6.
        void insert(qsizetype row, qsizetype first, qsizetype count)
        {
            insertRows(model.m_tickets, row, wanted, first, count);
            model.m_names.insert(row, count, QString());
            model.m_days.insert(row, count, Days {});
            for (qsizetype k = 0; k < count; ++k) {
                model.m_names[row + k] = model.m_nameOf(wanted.at(first + k));
                model.m_days[row + k] = model.daysOf(wanted.at(first + k));
            }
        }
        void move(qsizetype from, qsizetype to)
        {
            model.m_tickets.move(from, to);
            model.m_names.move(from, to);
            model.m_days.move(from, to);
        }
        QList<int> update(qsizetype row, qsizetype i)
        {
            const Ticket &want = wanted.at(i);
            // An equal ticket ends the work before its name is looked up, so a name that changed
            // by itself is left to refreshNames.
            if (model.m_tickets.at(row) == want)
                return {};
            QString name = model.m_nameOf(want);
            // Must run before the row is overwritten, as it compares the old ticket and the old
            // name with the new ones.
            const QList<int> roles
                = changedRoles(model.m_tickets.at(row), want, model.m_names.at(row) != name);
            // These two roles stand for changed dueDate and updatedAt texts, the only inputs of
            // the stored days.
            if (roles.contains(DueDateRole) || roles.contains(DaysUnchangedRole))
                model.m_days[row] = model.daysOf(want);
            model.m_tickets[row] = want;
            model.m_names[row] = std::move(name);
            return roles;
        }
        void reset()
        {
            model.m_tickets = wanted;
            model.m_names.clear();
            model.m_names.reserve(wanted.size());
            model.m_days.clear();
            model.m_days.reserve(wanted.size());
            for (const Ticket &t : wanted) {
                model.m_names.append(model.m_nameOf(t));
                model.m_days.append(model.daysOf(t));
            }
        }
    } rows { *this, tickets };

    // Compared after the sync so that countChanged follows the net size: two cards out and two in
    // emit nothing.
    const qsizetype countBefore = m_tickets.size();
    syncRows(rows);
    // Now equal row by row: share the caller's list (the board model's column)
    // rather than hold a second copy of every ticket.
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
    // The new marks are in place before any signal goes out, because a view answering dataChanged
    // reads them through data().
    const QHash<qint64, BoardChanges::Kind> previous = std::exchange(m_marks, marks);
    for (qsizetype row = 0; row < m_tickets.size(); ++row) {
        const qint64 id = m_tickets.at(row).id;
        const auto was = previous.constFind(id);
        const auto now = m_marks.constFind(id);
        // Same means absent from both, or present in both with equal kinds. The first comparison
        // also ensures that neither end iterator is dereferenced.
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

// The id is not compared, as rows are paired by it. The name's change is passed in because the
// name comes from the callback, not from a ticket field.
QList<int> ColumnTicketsModel::changedRoles(const Ticket &from, const Ticket &to, bool nameChanged)
{
    QList<int> roles;
    if (!sameText(from.issueKey, to.issueKey))
        roles << IssueKeyRole;
    if (!sameText(from.title, to.title))
        roles << Qt::DisplayRole << TitleRole;
    if (!sameText(from.priority, to.priority))
        roles << PriorityRole;
    if (nameChanged)
        roles << AssigneeNameRole;
    if (from.assigneeId != to.assigneeId)
        roles << AssigneeIdRole;
    if (!sameText(from.dueDate, to.dueDate))
        roles << DueDateRole << DueStateRole;
    // updatedAt has no role of its own; it shows only through the count of unchanged days.
    if (!sameText(from.updatedAt, to.updatedAt))
        roles << DaysUnchangedRole;
    if (from.commentCount != to.commentCount)
        roles << CommentCountRole;
    if (from.progress != to.progress)
        roles << ProgressRole;
    if (from.attachmentCount != to.attachmentCount)
        roles << AttachmentCountRole;
    if (!sameText(from.status, to.status))
        roles << StatusRole;
    return roles;
}
