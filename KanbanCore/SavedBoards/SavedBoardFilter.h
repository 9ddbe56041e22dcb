#pragma once

#include "SavedBoard.h"

// Filters a saved board on this computer by the rules the service applies to
// a board request, so that searching and "My tickets" go on working without
// it: a positive whole number is an exact ticket id, any other text is looked
// for in the issue key and the title ignoring case, an assignee keeps that
// assignee's tickets, and hiding done drops the done column.
namespace SavedBoardFilter {

[[nodiscard]] bool matches(const Ticket &ticket, const BoardFilters &filters);

// The tickets that match, in their order, and every column as one page of
// what is left of it: no "Load more" of a listing the service never gave.
[[nodiscard]] SavedBoard filtered(const SavedBoard &board, const BoardFilters &filters);

} // namespace SavedBoardFilter
