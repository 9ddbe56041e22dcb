#pragma once

#include "BoardDirection.h"

#include <QList>
#include <optional>

namespace BoardNavigation {

// Which ticket an arrow key selects; columns hold ticket ids in display order.
// Rows are list indexes; sideways moves skip empty columns and clamp the row.
[[nodiscard]] std::optional<qint64> move(
    std::optional<qint64> from, BoardDirection direction, const QList<QList<qint64>> &columns);

} // namespace BoardNavigation
