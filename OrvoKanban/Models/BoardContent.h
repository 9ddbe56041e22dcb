#pragma once

#include "Board/BoardChanges.h"
#include "Client/BoardFilters.h"
#include "Records/Backlog.h"
#include "Records/Pagination.h"
#include "Records/Ticket.h"
#include "TicketIndex.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

class BoardColumnsModel;
class ColumnSelection;
class ColumnTicketsModel;
class BoardClock;
class MemberListModel;

// What the board shows: the backlog, its tickets grouped by status, the paging
// of every column and the filters that chose them, with the column list and
// each column's cards and highlight object that the views draw from. Written
// by the board's loading (BoardSource), read by everything that shows a card.
// Main thread only.
class BoardContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the board model")

public:
    explicit BoardContent(bool hideDone, QObject *parent = nullptr);
    ~BoardContent() override;

    // Filters as the user chose them, and as the shown board was loaded with.
    [[nodiscard]] const QString &search() const { return m_search; }
    void setSearch(const QString &search);
    [[nodiscard]] bool hideDone() const { return m_hideDone; }
    // Every assignment, also of the same value, first emits hideDoneAssigned()
    // so that the loads of the old choice are dropped, then with hideDone on
    // takes the done column's tickets and paging out of the board.
    void setHideDone(bool hideDone);
    [[nodiscard]] std::optional<qint64> assignee() const { return m_assignee; }
    void setAssignee(std::optional<qint64> assignee);
    // Everyone, or the signed-in member when there is one.
    void toggleMyTickets();
    [[nodiscard]] BoardFilters filters() const { return { m_search, m_assignee, m_hideDone }; }
    [[nodiscard]] const BoardFilters &appliedFilters() const { return m_applied; }
    void setAppliedFilters(BoardFilters filters) { m_applied = std::move(filters); }

    // The signed-in user's identity, whose tickets "My tickets" picks.
    [[nodiscard]] const std::optional<QString> &signedInEmail() const { return m_signedInEmail; }
    void setSignedInEmail(std::optional<QString> email);

    [[nodiscard]] const std::optional<Backlog> &backlog() const { return m_backlog; }
    void setBacklog(std::optional<Backlog> backlog);
    [[nodiscard]] const QList<Ticket> &tickets() const { return m_tickets; }
    // Every assignment, also of the same list, rebuilds the index (the one
    // given, made beforehand for this list, or one made here) and emits
    // ticketsAssigned() before the columns follow.
    void setTickets(QList<Ticket> tickets, std::optional<TicketIndex> index = std::nullopt);
    [[nodiscard]] const QHash<QString, QList<Ticket>> &ticketsByStatus() const { return m_ticketsByStatus; }
    // The ticket on the board with this id, or null.
    [[nodiscard]] const Ticket *ticketByID(qint64 id) const;
    [[nodiscard]] const QMap<QString, Pagination> &pages() const { return m_pages; }
    void setPages(QMap<QString, Pagination> pages);
    // Columns whose "Load more" runs.
    [[nodiscard]] const QSet<QString> &loadingColumns() const { return m_loadingColumns; }
    void setLoadingColumns(QSet<QString> keys);
    // The change marks the cards show, by ticket id (kept by BoardHighlight).
    void showMarks(const QHash<qint64, BoardChanges::Kind> &marks);

    // Derived
    [[nodiscard]] QList<BoardStatus> statuses() const;
    [[nodiscard]] qint64 total() const;
    [[nodiscard]] std::optional<Member> currentMember() const;
    // The id of currentMember() as last announced by currentMemberChanged().
    [[nodiscard]] std::optional<qint64> currentMemberID() const { return m_lastCurrentMemberID; }
    [[nodiscard]] QString name(const Ticket &ticket) const;

    // The columns shown, and each column's own objects, made on first use and
    // kept for the key: its cards and its share of the highlight.
    [[nodiscard]] BoardColumnsModel *columns() const { return m_columns; }
    [[nodiscard]] ColumnTicketsModel *columnTickets(const QString &key);
    [[nodiscard]] ColumnSelection *selection(const QString &key);
    // The today the cards' due and unchanged days are counted from.
    [[nodiscard]] BoardClock &clock() const { return *m_clock; }
    // Where the column of this status stands in the strip, -1 when it is not shown.
    [[nodiscard]] int columnIndex(const QString &key) const;
    // The assignee filter's choices, in step with the backlog's members.
    [[nodiscard]] MemberListModel *members() const { return m_members; }

    // While one lives, the column list is brought up to date once, at its end,
    // however many of the fields it follows change.
    class Batch {
    public:
        explicit Batch(BoardContent *content);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        BoardContent *m_content;
    };

Q_SIGNALS:
    void searchChanged();
    void hideDoneChanged();
    void assigneeChanged();
    void signedInEmailChanged();
    void backlogChanged();
    void ticketsChanged();
    void pagesChanged();
    void loadingColumnsChanged();
    void totalChanged();
    void currentMemberChanged();
    // On every assignment of the tickets, the index already in place.
    void ticketsAssigned();
    // On every assignment of hideDone, before anything else changes.
    void hideDoneAssigned();

private:
    void syncColumns();

    BoardColumnsModel *m_columns = nullptr;
    MemberListModel *m_members = nullptr;
    QString m_search;
    bool m_hideDone = true;
    std::optional<qint64> m_assignee;
    BoardFilters m_applied { {}, {}, true };
    std::optional<QString> m_signedInEmail;
    std::optional<Backlog> m_backlog;
    QList<Ticket> m_tickets;
    // Where each ticket lies in m_tickets: a copy of every ticket would cost
    // as much memory again as the list.
    QHash<qint64, qsizetype> m_ticketRowByID;
    QHash<QString, QList<Ticket>> m_ticketsByStatus;
    QMap<QString, Pagination> m_pages;
    QSet<QString> m_loadingColumns;
    QHash<QString, ColumnSelection *> m_columnSelections;
    QHash<QString, ColumnTicketsModel *> m_columnTickets;
    BoardClock *m_clock;
    QHash<qint64, BoardChanges::Kind> m_marks;
    // Derived values whose change signals need the previous value
    qint64 m_lastTotal = 0;
    std::optional<qint64> m_lastCurrentMemberID;
    int m_batchDepth = 0;
    bool m_syncPending = false;
};
