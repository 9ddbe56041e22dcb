#pragma once

#include <QString>
#include <optional>
#include <utility>

using QueryItem = std::pair<QString, QString>;

// How the board's search text is sent: a positive whole number is an exact
// ticket id, anything else the service's issue-number-or-title search.
namespace TicketSearch {

[[nodiscard]] std::optional<QueryItem> queryItem(const QString &search);

}
