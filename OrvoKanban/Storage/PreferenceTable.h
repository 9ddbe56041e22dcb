#pragma once

#include "PreferenceRow.h"

#include <string_view>

// Every preference the application keeps, one row each: a new preference is a
// new row. The views read and write them as properties of AppPreferences named
// by their keys, C++ through Preferences::value<"key">() and setValue; neither
// spells a key anywhere else. The keys and value types are those of the
// preferences file as earlier versions wrote it.
namespace PreferenceTable {

using Type = PreferenceRow::Type;
using Scope = PreferenceRow::Scope;

inline constexpr PreferenceRow rows[] = {
    // The connection (ConnectionSettings). Nothing is clamped: connecting
    // refuses settings it cannot use.
    PreferenceRow::string("apiURL", ORVO_KANBAN_DEFAULT_API_URL),
    PreferenceRow::string("websiteURL", ORVO_KANBAN_DEFAULT_WEBSITE_URL),
    PreferenceRow::integer("backlogID", 53),
    PreferenceRow::integer("pageSize", 10),
    PreferenceRow::floating("timeout", 30.0),
    // The board window. The auto-reload choices are AutoReloadInterval's raw
    // values, 0 being off; a stored value that names none runs as off.
    PreferenceRow::boolean("hideDone", true),
    PreferenceRow::integer("autoReloadSeconds", 0).oneOf({ 0, 5, 10, 30, 60, 300 }),
    PreferenceRow::boolean("notifyAboutMyTickets", true),
    // A card unchanged for more days than this is drawn quieter; 0 never.
    PreferenceRow::integer("staleAfterDays", 14).oneOf({ 0, 7, 14, 30 }),
    // The display the board window opens on; without one, the main display,
    // which only the window system knows.
    PreferenceRow::withoutDefault("preferredDisplayID", Type::Integer),
    // The backlog picker's bookmarks, in the order they were set.
    PreferenceRow::integerList("bookmarkedBacklogIDs"),
};

// The row of a key. Read it through Preferences::row<"key">, a constant:
// there a key that no row has does not compile.
constexpr const PreferenceRow &row(std::string_view key)
{
    for (const PreferenceRow &row : rows)
        if (row.key == key)
            return row;
    throw "no preference has this key";
}

// Every key once, every default within its row's rules.
consteval bool wellFormed(const auto &table)
{
    for (const PreferenceRow &row : table) {
        if (!row.wellFormed())
            return false;
        int same = 0;
        for (const PreferenceRow &other : table)
            same += other.key == row.key ? 1 : 0;
        if (same != 1)
            return false;
    }
    return true;
}
static_assert(wellFormed(rows));

} // namespace PreferenceTable
