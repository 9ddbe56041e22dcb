#pragma once

#include "Records/BacklogSummary.h"
#include "Records/BoardResponse.h"
#include "Records/TicketResponse.h"

#include <QByteArray>

// Compact JSON with the field names as keys (backlogId, not backlog_id) and
// absent optionals left out; read back with KeyStyle::FieldNames.
namespace WireEncoder {

[[nodiscard]] QByteArray encode(const Ticket &ticket);
[[nodiscard]] QByteArray encode(const TicketResponse &response);
[[nodiscard]] QByteArray encode(const BoardResponse &response);
[[nodiscard]] QByteArray encode(const BacklogSummary &summary);

} // namespace WireEncoder
