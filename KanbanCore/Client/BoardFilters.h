#pragma once

#include <QString>
#include <optional>

// The three filters every ticket list request carries; a board answer applies
// only while the filters it was asked with are still the current ones.
struct BoardFilters {
    QString search;
    std::optional<qint64> assignee;
    bool hideDone = false;

    bool operator==(const BoardFilters &) const = default;
};
