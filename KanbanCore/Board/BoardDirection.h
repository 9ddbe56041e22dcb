#pragma once

#include <optional>

enum class BoardDirection { Up, Down, Left, Right };

// The number QML views use for a direction: 0 up, 1 down, 2 left, 3 right.
[[nodiscard]] constexpr int directionNumber(BoardDirection direction)
{
    return static_cast<int>(direction);
}

[[nodiscard]] constexpr std::optional<BoardDirection> directionFromNumber(int number)
{
    if (number < 0 || number > 3)
        return std::nullopt;
    return static_cast<BoardDirection>(number);
}
