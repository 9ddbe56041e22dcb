/*
 * Checks how a key press turns into a board command, by passing hand-built QKeyEvents to two
 * resolvers and comparing the results as text. A data table gives each press its modifiers, typed
 * text, repeat flag and two blocking flags, plus one expected text for the board and one for the
 * detail-only resolver. The table test runs once per row, so a new rule is usually covered by
 * adding a row. A separate test covers equality of commands, which the text form cannot show in
 * full because it leaves out the direction of anything but a move.
 */
#include "Models/BoardKeyCommand.h"

#include <QKeyEvent>
#include <QTest>

namespace {

// A command as one comparable text, so a failing row prints what it got.
QString describe(const std::optional<BoardKeyCommand> &command)
{
    // Has to come first, since both switches below dereference the optional.
    if (!command)
        return QStringLiteral("none");
    switch (command->kind) {
    case BoardKeyCommand::Kind::MyTickets:
        return QStringLiteral("myTickets");
    case BoardKeyCommand::Kind::OpenCard:
        return QStringLiteral("openCard");
    case BoardKeyCommand::Kind::ShowHelp:
        return QStringLiteral("showHelp");
    // Leaves the switch instead of returning, so the direction is read for moves alone.
    case BoardKeyCommand::Kind::Move:
        break;
    }
    switch (command->direction) {
    case BoardDirection::Up:
        return QStringLiteral("move(up)");
    case BoardDirection::Down:
        return QStringLiteral("move(down)");
    case BoardDirection::Left:
        return QStringLiteral("move(left)");
    case BoardDirection::Right:
        return QStringLiteral("move(right)");
    }
    // Reached if the direction holds none of the four values. No row expects "?", so such a result
    // fails the test.
    return QStringLiteral("?");
}

} // namespace

class TestBoardKeyCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The _data suffix makes Qt Test call this before resolvesKeyPresses. Each row streams its
    // values in the order of the columns, with exactly the declared types.
    void resolvesKeyPresses_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("isEditing");
        QTest::addColumn<bool>("hasModal");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("detail");

        const Qt::KeyboardModifiers none;
        // The typed parameters convert what the stream would not: a Qt::Key becomes the int of the
        // key column, and a lone Qt::KeypadModifier becomes Qt::KeyboardModifiers. The last two
        // arguments are the texts expected from resolve and resolveDetailOnly.
        const auto row = [](const char *name, int key, Qt::KeyboardModifiers modifiers, const char *text,
                             bool autoRepeat, bool isEditing, bool hasModal, const char *board,
                             const char *detail) {
            QTest::newRow(name) << key << modifiers << QString::fromUtf8(text) << autoRepeat << isEditing
                                << hasModal << QString::fromUtf8(board) << QString::fromUtf8(detail);
        };

        // Keys by their Qt::Key
        row("Return", Qt::Key_Return, none, "\r", false, false, false, "openCard", "none");
        // The keypad key has its own key code, and its KeypadModifier must not count as a chord,
        // so the result is the same as for Return.
        row("keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", false, false, false, "openCard", "none");
        row("Left", Qt::Key_Left, none, "", false, false, false, "move(left)", "none");
        row("Right", Qt::Key_Right, none, "", false, false, false, "move(right)", "none");
        row("Down", Qt::Key_Down, none, "", false, false, false, "move(down)", "none");
        row("Up", Qt::Key_Up, none, "", false, false, false, "move(up)", "none");
        row("keypad arrow", Qt::Key_Up, Qt::KeypadModifier, "", false, false, false, "move(up)", "none");
        row("Shift+Down", Qt::Key_Down, Qt::ShiftModifier, "", false, false, false, "move(down)", "none");

        // Letters by their text, lower-cased
        row("q", Qt::Key_Q, none, "q", false, false, false, "myTickets", "none");
        row("Shift+Q", Qt::Key_Q, Qt::ShiftModifier, "Q", false, false, false, "myTickets", "none");
        // Unlike the arrows above, j and k also resolve in the detail-only call, so both expected
        // texts are a move.
        row("j", Qt::Key_J, none, "j", false, false, false, "move(down)", "move(down)");
        row("Shift+J", Qt::Key_J, Qt::ShiftModifier, "J", false, false, false, "move(down)", "move(down)");
        row("k", Qt::Key_K, none, "k", false, false, false, "move(up)", "move(up)");
        row("Shift+K", Qt::Key_K, Qt::ShiftModifier, "K", false, false, false, "move(up)", "move(up)");
        row("? typed with Shift", Qt::Key_Question, Qt::ShiftModifier, "?", false, false, false, "showHelp",
            "none");
        row("text decides, not the key code", Qt::Key_F, none, "j", false, false, false, "move(down)",
            "move(down)");
        // The two bytes are the UTF-8 form of one Cyrillic letter. The key code is still Key_J,
        // but the text is not j, so nothing resolves.
        row("key code alone is not enough", Qt::Key_J, none, "\xd0\xbe", false, false, false, "none", "none");
        row("other letter", Qt::Key_X, none, "x", false, false, false, "none", "none");
        row("more than one character", Qt::Key_Q, none, "qq", false, false, false, "none", "none");
        row("no text", Qt::Key_F5, none, "", false, false, false, "none", "none");
        row("Escape", Qt::Key_Escape, none, "\x1b", false, false, false, "none", "none");

        // Chords belong to other shortcuts
        row("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "\x11", false, false, false, "none", "none");
        row("Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "\x11", false, false, false,
            "none", "none");
        // The control character of Ctrl+Q would already fail by its text. Here the text is a plain
        // j, so the modifier has to be what rejects the press.
        row("Alt+j", Qt::Key_J, Qt::AltModifier, "j", false, false, false, "none", "none");
        row("Meta+k", Qt::Key_K, Qt::MetaModifier, "k", false, false, false, "none", "none");
        row("Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "\r", false, false, false, "none", "none");
        row("Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "\r", false, false,
            false, "none", "none");
        row("Alt+Left", Qt::Key_Left, Qt::AltModifier, "", false, false, false, "none", "none");
        row("Meta+?", Qt::Key_Question, Qt::MetaModifier | Qt::ShiftModifier, "?", false, false, false,
            "none", "none");

        // A text control has the focus, or a modal popup is open
        row("j while editing", Qt::Key_J, none, "j", false, true, false, "none", "none");
        row("q while editing", Qt::Key_Q, none, "q", false, true, false, "none", "none");
        row("Return while editing", Qt::Key_Return, none, "\r", false, true, false, "none", "none");
        row("Down while editing", Qt::Key_Down, none, "", false, true, false, "none", "none");
        row("k under a modal", Qt::Key_K, none, "k", false, false, true, "none", "none");
        row("Down under a modal", Qt::Key_Down, none, "", false, false, true, "none", "none");
        row("? under a modal", Qt::Key_Question, Qt::ShiftModifier, "?", false, false, true, "none", "none");

        // Held keys repeat only movement
        row("held Down", Qt::Key_Down, none, "", true, false, false, "move(down)", "none");
        row("held Left", Qt::Key_Left, none, "", true, false, false, "move(left)", "none");
        row("held j", Qt::Key_J, none, "j", true, false, false, "move(down)", "move(down)");
        row("held k", Qt::Key_K, none, "k", true, false, false, "move(up)", "move(up)");
        row("held Return", Qt::Key_Return, none, "\r", true, false, false, "none", "none");
        row("held keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", true, false, false, "none", "none");
        row("held q", Qt::Key_Q, none, "q", true, false, false, "none", "none");
        row("held ?", Qt::Key_Question, Qt::ShiftModifier, "?", true, false, false, "none", "none");
        // Editing outranks the allowance for repeated movement.
        row("held j while editing", Qt::Key_J, none, "j", true, true, false, "none", "none");
    }

    void resolvesKeyPresses()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, isEditing);
        QFETCH(bool, hasModal);
        QFETCH(QString, board);
        QFETCH(QString, detail);

        // The event goes straight to the resolvers without a window or focus, so the editing and
        // modal states are passed as arguments.
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QCOMPARE(describe(BoardKeyCommand::resolve(event, isEditing, hasModal)), board);
        QCOMPARE(describe(BoardKeyCommand::resolveDetailOnly(event, isEditing, hasModal)), detail);
    }

    void comparesByKindAndMoveDirection()
    {
        QCOMPARE(BoardKeyCommand::move(BoardDirection::Up), BoardKeyCommand::move(BoardDirection::Up));
        QVERIFY(BoardKeyCommand::move(BoardDirection::Up) != BoardKeyCommand::move(BoardDirection::Down));
        QVERIFY(BoardKeyCommand::openCard() != BoardKeyCommand::showHelp());
        QVERIFY(BoardKeyCommand::move(BoardDirection::Down) != BoardKeyCommand::myTickets());
        // Only a move carries a direction.
        BoardKeyCommand help = BoardKeyCommand::showHelp();
        // describe() prints showHelp with or without this direction, so the commands themselves
        // are compared.
        help.direction = BoardDirection::Left;
        QCOMPARE(help, BoardKeyCommand::showHelp());
    }
};

// Creates the Qt application object and runs the slots. The .moc include that follows is needed
// because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBoardKeyCommand)
#include "tst_boardkeycommand.moc"
