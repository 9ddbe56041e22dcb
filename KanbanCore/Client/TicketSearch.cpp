/*
 * Picks one query parameter for the search text, or none when it is blank. "007" becomes id 7,
 * while "0", "-5" and numbers too large for qint64 go out as text.
 */
#include "TicketSearch.h"

#include <algorithm>

namespace TicketSearch {

std::optional<QueryItem> queryItem(const QString &search)
{
    const QString text = search.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const bool asciiDigits
        = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (asciiDigits) {
        bool fits = false;
        const qint64 id = text.toLongLong(&fits, 10);
        if (fits && id > 0)
            return QueryItem { QStringLiteral("q[id_eq]"), QString::number(id) };
    }
    return QueryItem { QStringLiteral("q[search_by_issue_no_or_title]"), text };
}

} // namespace TicketSearch
