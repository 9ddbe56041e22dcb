#include "SavedBoardFilter.h"

#include "Client/TicketSearch.h"

namespace SavedBoardFilter {

namespace {

const QString done = QStringLiteral("done");

// The search decided once per board, not once per ticket.
struct Search {
    explicit Search(const QString &text)
    {
        const std::optional<QueryItem> item = TicketSearch::queryItem(text);
        if (!item)
            return;
        if (item->first == u"q[id_eq]")
            id = item->second.toLongLong();
        else
            needle = item->second;
    }

    [[nodiscard]] bool matches(const Ticket &ticket) const
    {
        if (id)
            return ticket.id == *id;
        return needle.isEmpty() || ticket.title.contains(needle, Qt::CaseInsensitive)
            || ticket.issueKey.contains(needle, Qt::CaseInsensitive);
    }

    std::optional<qint64> id;
    QString needle;
};

bool matchesWith(const Ticket &ticket, const Search &search, const BoardFilters &filters)
{
    if (filters.hideDone && ticket.status == done)
        return false;
    if (filters.assignee && ticket.assigneeId != filters.assignee)
        return false;
    return search.matches(ticket);
}

} // namespace

bool matches(const Ticket &ticket, const BoardFilters &filters)
{
    return matchesWith(ticket, Search(filters.search), filters);
}

SavedBoard filtered(const SavedBoard &board, const BoardFilters &filters)
{
    const Search search(filters.search);
    SavedBoard result;
    result.backlog = board.backlog;
    result.savedAt = board.savedAt;
    QHash<QString, qint64> counts;
    for (const Ticket &ticket : board.tickets) {
        if (matchesWith(ticket, search, filters)) {
            result.tickets.append(ticket);
            ++counts[ticket.status];
        }
    }
    for (auto it = board.pages.cbegin(); it != board.pages.cend(); ++it) {
        if (filters.hideDone && it.key() == done)
            continue;
        result.pages.insert(it.key(), Pagination { 1, 1, counts.value(it.key()) });
    }
    return result;
}

} // namespace SavedBoardFilter
