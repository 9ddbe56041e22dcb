#include "BoardKeyCommand.h"

#include <QKeyEvent>

namespace {

// Ctrl, Alt and Meta stand for the shortcuts of other components (Ctrl+Q quits);
// Shift is needed for "?" and upper-case letters, and keypad keys carry
// Qt::KeypadModifier, so neither blocks a command.
bool isBlocked(const QKeyEvent &event, bool isEditing, bool hasModal)
{
    constexpr Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return isEditing || hasModal || (event.modifiers() & chords);
}

// Letters go by the text they type, so the command follows the keyboard layout.
std::optional<BoardKeyCommand> fromText(const QString &text, bool detailOnly)
{
    if (text == u"j")
        return BoardKeyCommand::move(BoardDirection::Down);
    if (text == u"k")
        return BoardKeyCommand::move(BoardDirection::Up);
    if (detailOnly)
        return std::nullopt;
    if (text == u"q")
        return BoardKeyCommand::myTickets();
    if (text == u"?")
        return BoardKeyCommand::showHelp();
    return std::nullopt;
}

std::optional<BoardKeyCommand> fromKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return BoardKeyCommand::openCard();
    case Qt::Key_Left:
        return BoardKeyCommand::move(BoardDirection::Left);
    case Qt::Key_Right:
        return BoardKeyCommand::move(BoardDirection::Right);
    case Qt::Key_Down:
        return BoardKeyCommand::move(BoardDirection::Down);
    case Qt::Key_Up:
        return BoardKeyCommand::move(BoardDirection::Up);
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<BoardKeyCommand> BoardKeyCommand::resolve(const QKeyEvent &event, bool isEditing, bool hasModal)
{
    if (isBlocked(event, isEditing, hasModal))
        return std::nullopt;
    std::optional<BoardKeyCommand> command = fromKey(event.key());
    if (!command)
        command = fromText(event.text().toLower(), false);
    // Holding Return or Q down must not open cards or toggle the filter over and over.
    if (command && event.isAutoRepeat() && command->kind != Kind::Move)
        return std::nullopt;
    return command;
}

std::optional<BoardKeyCommand> BoardKeyCommand::resolveDetailOnly(
    const QKeyEvent &event, bool isEditing, bool hasModal)
{
    if (isBlocked(event, isEditing, hasModal))
        return std::nullopt;
    return fromText(event.text().toLower(), true);
}
