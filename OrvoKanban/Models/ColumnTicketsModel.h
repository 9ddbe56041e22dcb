#pragma once

#include "Board/BoardChanges.h"
#include "Records/Ticket.h"
#include "RowSyncListModel.h"
#include "TicketDays.h"

#include <QHash>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class BoardClock;

// The cards of one board column. Updated by rows: a new list is compared with
// the shown one and only removed, inserted, moved or changed rows are
// reported, so an unchanged refresh rebuilds no delegate.
class ColumnTicketsModel : public RowSyncListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the board model")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1, // qint64
        IssueKeyRole, // QString
        TitleRole, // QString
        PriorityRole, // QString, as the service sends it
        AssigneeNameRole, // QString: the name shown on the card ("Unassigned" without one)
        AssigneeIdRole, // qint64 or null
        DueDateRole, // QString or empty
        CommentCountRole, // qint64 or null
        ProgressRole, // qint64 or null
        AttachmentCountRole, // qint64 or null
        StatusRole, // QString
        ChangeMarkRole, // QString: "New", "Moved", "Changed" or empty
        DueStateRole, // TicketDays::Due, against the clock's today
        DaysUnchangedRole, // int: whole days since the last change, -1 when unknown
    };
    Q_ENUM(Role)

    using NameOf = std::function<QString(const Ticket &)>;

    // Without a clock every due date reads as sent and no card as unchanged.
    explicit ColumnTicketsModel(NameOf nameOf, QObject *parent = nullptr, BoardClock *clock = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Ticket> &tickets() const { return m_tickets; }
    // The row of a ticket id, or -1.
    Q_INVOKABLE int rowOf(qint64 ticketID) const;
    void setTickets(const QList<Ticket> &tickets);
    // The assignee names may change without the tickets: after a new backlog.
    void refreshNames();
    // The change marks of the board by ticket id; reports the rows whose mark changed.
    void setMarks(const QHash<qint64, BoardChanges::Kind> &marks);
    // The mark a card of that ticket shows: "New", "Moved", "Changed" or nothing.
    [[nodiscard]] static QString markText(const QHash<qint64, BoardChanges::Kind> &marks, qint64 id);

Q_SIGNALS:
    void countChanged();

private:
    // The days a ticket's dates fall on, read once when its row is set.
    struct Days {
        QDate due;
        QDate changed;
    };
    [[nodiscard]] Days daysOf(const Ticket &ticket);
    // A new day: the day roles of every row; a new zone reads the dates again.
    void takeNewDay();

    [[nodiscard]] static QList<int> changedRoles(const Ticket &from, const Ticket &to, bool nameChanged);

    QList<Ticket> m_tickets;
    QList<QString> m_names; // what AssigneeNameRole showed, to report only real changes
    QList<Days> m_days;
    NameOf m_nameOf;
    QPointer<BoardClock> m_clock;
    TicketDays m_reader;
    QHash<qint64, BoardChanges::Kind> m_marks;
};
