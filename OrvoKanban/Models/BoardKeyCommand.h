#pragma once

#include "Board/BoardDirection.h"

#include <optional>

class QKeyEvent;

// What a key press on the board, or in the ticket detail, asks for. The resolvers
// are pure: the key monitor works out whether a text control has the focus and
// whether a modal popup is open, and acts on the command they return.
class BoardKeyCommand {
public:
    enum class Kind { Move, MyTickets, OpenCard, ShowHelp };

    static BoardKeyCommand move(BoardDirection direction) { return { Kind::Move, direction }; }
    static BoardKeyCommand myTickets() { return { Kind::MyTickets }; }
    static BoardKeyCommand openCard() { return { Kind::OpenCard }; }
    static BoardKeyCommand showHelp() { return { Kind::ShowHelp }; }

    // The board window's keys: arrows, J/K, Return, Q and "?".
    [[nodiscard]] static std::optional<BoardKeyCommand> resolve(
        const QKeyEvent &event, bool isEditing, bool hasModal);
    // The ticket detail window's keys: only J and K, held down or not.
    [[nodiscard]] static std::optional<BoardKeyCommand> resolveDetailOnly(
        const QKeyEvent &event, bool isEditing, bool hasModal);

    // The direction counts only for Move.
    bool operator==(const BoardKeyCommand &other) const
    {
        return kind == other.kind && (kind != Kind::Move || direction == other.direction);
    }

    Kind kind = Kind::Move;
    BoardDirection direction = BoardDirection::Down;
};
