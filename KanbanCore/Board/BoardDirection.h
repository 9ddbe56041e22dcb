#pragma once

#include <QObject>

// In a namespace of its own only so that the enum has a meta-object: QML views
// pass the directions of their key commands through to the models.
namespace BoardDirections {
Q_NAMESPACE

enum class BoardDirection { Up, Down, Left, Right };
Q_ENUM_NS(BoardDirection)

} // namespace BoardDirections

using BoardDirections::BoardDirection;
