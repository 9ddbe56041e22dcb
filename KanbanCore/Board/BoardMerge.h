#pragma once

#include "Records/Ticket.h"

#include <QList>

namespace BoardMerge {

// The held tickets unchanged and in order, then those of the page not held yet
// (first occurrence wins); linear in both sizes.
[[nodiscard]] QList<Ticket> append(const QList<Ticket> &incoming, const QList<Ticket> &existing);

} // namespace BoardMerge
