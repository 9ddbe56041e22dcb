/*
 * Checks how key presses become board commands, and that the command table agrees with what is
 * derived from it. One data-driven test feeds hand-written events to resolve for both windows;
 * other tests walk BoardKeyCommand::table() and hold its rows against resolve, helpRows,
 * menuEntries and direction, so a row added there is checked without a new case. Commands are
 * compared as text through describe, and pressOf turns a key as the table spells it into an event.
 * The tests share no state, so their order does not matter.
 */
#include "Models/BoardKeyCommand.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaEnum>
#include <QSet>
#include <QTest>
#include <algorithm>

namespace {

using Scope = BoardKeyCommand::Scope;

// A command as one comparable text, so a failing row prints what it got.
QString describe(const std::optional<BoardKeyCommand::Command> &command)
{
    // The data rows use the same word for an expected "no command", so a missing result goes
    // through the same text comparison as a real one.
    if (!command)
        return QStringLiteral("none");
    // A value outside the enum has no key, so the text comes out null and equals neither a command
    // name nor "none".
    return QString::fromLatin1(QMetaEnum::fromType<BoardKeyCommand::Command>().valueToKey(*command));
}

// The key press of one of a row's keys: a named key by its Qt::Key, a
// character by the text it types.
QKeyEvent pressOf(const char *key, Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false)
{
    // One byte before the terminator means a typed character. "j" becomes an event with
    // Qt::Key_unknown and the text "j", so it can only resolve through its text. The test counts
    // bytes, so a character of several UTF-8 bytes would be taken for a key name.
    if (key[1] == '\0')
        return { QEvent::KeyPress, Qt::Key_unknown, modifiers, QString::fromUtf8(key), autoRepeat };
    // Portable text keeps the key names independent of the desktop's language. "Down" parses to a
    // sequence whose first key is Qt::Key_Down, and the event then carries no text, so it can only
    // resolve through its key code.
    const QKeySequence sequence
        = QKeySequence::fromString(QString::fromLatin1(key), QKeySequence::PortableText);
    return { QEvent::KeyPress, sequence[0].key(), modifiers, QString(), autoRepeat };
}

// The suffix tells apart rows that share a command. It needs the scope to be exactly the ticket
// window; a row that covers both windows is named by its command alone.
QString nameOf(const BoardKeyCommand::Row &row)
{
    return describe(row.command) + (row.scope == Scope::TicketWindow ? " in the ticket window" : "");
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot whose name it extends.
class TestBoardKeyCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is one key press in one situation with two expected answers, one for each window.
    // The row "q" expects MyTickets on the board and "none" in the ticket window.
    void resolvesKeyPresses_data()
    {
        // The names and types here have to match the QFETCH lines of resolvesKeyPresses, and their
        // order has to match the values streamed in the lambda below.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("isEditing");
        QTest::addColumn<bool>("hasModal");
        QTest::addColumn<QString>("board");
        QTest::addColumn<QString>("detail");

        const Qt::KeyboardModifiers none;
        // Taking plain literals keeps the rows short. The text goes through fromUtf8, so the two
        // bytes in "key code alone is not enough" arrive as a single non-Latin letter and not as
        // two characters.
        const auto row = [](const char *name, int key, Qt::KeyboardModifiers modifiers, const char *text,
                             bool autoRepeat, bool isEditing, bool hasModal, const char *board,
                             const char *detail) {
            QTest::newRow(name) << key << modifiers << QString::fromUtf8(text) << autoRepeat << isEditing
                                << hasModal << QString::fromUtf8(board) << QString::fromUtf8(detail);
        };

        // Keys by their Qt::Key
        row("Return", Qt::Key_Return, none, "\r", false, false, false, "OpenCard", "none");
        // Qt marks keypad keys with KeypadModifier. It must not count as a chord, or the keypad's
        // Enter and arrows would stop working.
        row("keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", false, false, false, "OpenCard", "none");
        row("Left", Qt::Key_Left, none, "", false, false, false, "MoveLeft", "none");
        row("Right", Qt::Key_Right, none, "", false, false, false, "MoveRight", "none");
        row("Down", Qt::Key_Down, none, "", false, false, false, "MoveDown", "none");
        row("Up", Qt::Key_Up, none, "", false, false, false, "MoveUp", "none");
        row("keypad arrow", Qt::Key_Up, Qt::KeypadModifier, "", false, false, false, "MoveUp", "none");
        row("Shift+Down", Qt::Key_Down, Qt::ShiftModifier, "", false, false, false, "MoveDown", "none");

        // Letters by their text, lower-cased
        row("q", Qt::Key_Q, none, "q", false, false, false, "MyTickets", "none");
        row("Shift+Q", Qt::Key_Q, Qt::ShiftModifier, "Q", false, false, false, "MyTickets", "none");
        // Unlike the arrows above, j and k move in the ticket window too, so both expected columns
        // are filled.
        row("j", Qt::Key_J, none, "j", false, false, false, "MoveDown", "MoveDown");
        row("Shift+J", Qt::Key_J, Qt::ShiftModifier, "J", false, false, false, "MoveDown", "MoveDown");
        row("k", Qt::Key_K, none, "k", false, false, false, "MoveUp", "MoveUp");
        row("Shift+K", Qt::Key_K, Qt::ShiftModifier, "K", false, false, false, "MoveUp", "MoveUp");
        row("? typed with Shift", Qt::Key_Question, Qt::ShiftModifier, "?", false, false, false, "ShowHelp",
            "none");
        // The typed character wins over the key code: the code says F, the text says j, and the
        // result is MoveDown.
        row("text decides, not the key code", Qt::Key_F, none, "j", false, false, false, "MoveDown",
            "MoveDown");
        // The reverse case: the code is that of J, but the layout typed another letter, so nothing
        // is matched.
        row("key code alone is not enough", Qt::Key_J, none, "\xd0\xbe", false, false, false, "none", "none");
        row("other letter", Qt::Key_X, none, "x", false, false, false, "none", "none");
        // The text must match as a whole; looking at its first character alone would give
        // MyTickets here.
        row("more than one character", Qt::Key_Q, none, "qq", false, false, false, "none", "none");
        row("no text", Qt::Key_F5, none, "", false, false, false, "none", "none");
        // Esc closes the ticket window, even from a text field; the board's
        // dialogs close on their own.
        row("Escape", Qt::Key_Escape, none, "\x1b", false, false, false, "none", "Close");
        row("Escape while editing", Qt::Key_Escape, none, "\x1b", false, true, false, "none", "Close");
        // An open modal outranks even Esc, so the ticket window does not close underneath it.
        row("Escape under a modal", Qt::Key_Escape, none, "\x1b", false, false, true, "none", "none");
        row("Ctrl+Escape", Qt::Key_Escape, Qt::ControlModifier, "", false, false, false, "none", "none");

        // Chords belong to other shortcuts
        row("Ctrl+Q", Qt::Key_Q, Qt::ControlModifier, "\x11", false, false, false, "none", "none");
        // Shift is accepted with a plain letter, but it does not make a chord with Ctrl
        // acceptable.
        row("Ctrl+Shift+Q", Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier, "\x11", false, false, false,
            "none", "none");
        // Alt and Meta leave the letter in the text, so "j" would match on its own; the modifier
        // has to rule it out.
        row("Alt+j", Qt::Key_J, Qt::AltModifier, "j", false, false, false, "none", "none");
        row("Meta+k", Qt::Key_K, Qt::MetaModifier, "k", false, false, false, "none", "none");
        row("Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "\r", false, false, false, "none", "none");
        // Ignoring KeypadModifier must not hide the Ctrl held with it.
        row("Ctrl+keypad Enter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, "\r", false, false,
            false, "none", "none");
        row("Alt+Left", Qt::Key_Left, Qt::AltModifier, "", false, false, false, "none", "none");
        row("Meta+?", Qt::Key_Question, Qt::MetaModifier | Qt::ShiftModifier, "?", false, false, false,
            "none", "none");

        // A text control has the focus, or a modal popup is open
        row("j while editing", Qt::Key_J, none, "j", false, true, false, "none", "none");
        row("q while editing", Qt::Key_Q, none, "q", false, true, false, "none", "none");
        row("Return while editing", Qt::Key_Return, none, "\r", false, true, false, "none", "none");
        // Arrows type no text, yet they are withheld as well, since a text control uses them to
        // move its cursor.
        row("Down while editing", Qt::Key_Down, none, "", false, true, false, "none", "none");
        row("k under a modal", Qt::Key_K, none, "k", false, false, true, "none", "none");
        row("Down under a modal", Qt::Key_Down, none, "", false, false, true, "none", "none");
        row("? under a modal", Qt::Key_Question, Qt::ShiftModifier, "?", false, false, true, "none", "none");

        // Held keys repeat only movement
        row("held Down", Qt::Key_Down, none, "", true, false, false, "MoveDown", "none");
        row("held Left", Qt::Key_Left, none, "", true, false, false, "MoveLeft", "none");
        row("held j", Qt::Key_J, none, "j", true, false, false, "MoveDown", "MoveDown");
        row("held k", Qt::Key_K, none, "k", true, false, false, "MoveUp", "MoveUp");
        // Return is refused when it comes from auto-repeat, so holding the key does not ask to
        // open the card again and again.
        row("held Return", Qt::Key_Return, none, "\r", true, false, false, "none", "none");
        row("held keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", true, false, false, "none", "none");
        row("held q", Qt::Key_Q, none, "q", true, false, false, "none", "none");
        row("held ?", Qt::Key_Question, Qt::ShiftModifier, "?", true, false, false, "none", "none");
        // Editing is checked as well as repetition: a key that may repeat still yields nothing
        // while the user types.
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

        // One event serves both windows. Focus and modal state are passed in as plain flags, so no
        // window has to be shown to test them.
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
        QCOMPARE(describe(BoardKeyCommand::resolve(event, Scope::Board, isEditing, hasModal)), board);
        QCOMPARE(describe(BoardKeyCommand::resolve(event, Scope::TicketWindow, isEditing, hasModal)), detail);
    }

    // Inside the rendered page of the ticket window only Esc is taken: the
    // page handles its own keys.
    void thePageKeepsItsKeys()
    {
        // The last argument of resolve, left out in the other tests, says that the key was pressed
        // inside the page. Without it j gives MoveDown in this window, as the data rows show; with
        // it the result is "none".
        const QKeyEvent j(QEvent::KeyPress, Qt::Key_J, {}, QStringLiteral("j"));
        const QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {}, QStringLiteral("\x1b"));
        QCOMPARE(describe(BoardKeyCommand::resolve(j, Scope::TicketWindow, false, false, true)), "none");
        QCOMPARE(
            describe(BoardKeyCommand::resolve(escape, Scope::TicketWindow, false, false, true)), "Close");
    }

    // Every key of every row of the table reaches its command in the windows
    // the row applies to, repeats as the row says, waits while the user types
    // unless the row says otherwise, and leaves chords to other shortcuts.
    void everyKeyOfTheTableResolves()
    {
        for (const BoardKeyCommand::Row &row : BoardKeyCommand::table()) {
            // Rows with another delivery are not expected to come out of resolve, so they are left
            // out here.
            if (row.delivery != BoardKeyCommand::Delivery::KeyMonitor)
                continue;
            for (const char *key : row.keys) {
                // A row may have fewer keys than slots; the unused ones are null and must be
                // skipped before pressOf reads them.
                if (!key)
                    continue;
                const QString what = nameOf(row) + " by " + key;
                for (const Scope scope : { Scope::Board, Scope::TicketWindow }) {
                    // Scopes are bit flags, so a row can name both windows at once; any overlap
                    // with the window under test means that the row applies.
                    const bool applies = (int(row.scope) & int(scope)) != 0;
                    const auto resolved = BoardKeyCommand::resolve(pressOf(key), scope, false, false);
                    // Outside its window a row's command must not come back. Moves are exempt,
                    // because the same key may give the same move in the other window too, as j
                    // does.
                    if (applies)
                        QVERIFY2(resolved == row.command, qPrintable(what + ": " + describe(resolved)));
                    else
                        QVERIFY2(resolved != row.command || BoardKeyCommand::direction(row.command),
                            qPrintable(what + " outside its window"));
                }
                const auto held = BoardKeyCommand::resolve(pressOf(key, {}, true), row.scope, false, false);
                // Comparing two booleans checks both directions: a row marked as repeating must
                // resolve when held, and one not marked must not.
                QVERIFY2((held == row.command) == row.repeats, qPrintable(what + " held: " + describe(held)));
                const auto typing = BoardKeyCommand::resolve(pressOf(key), row.scope, true, false);
                QVERIFY2((typing == row.command) == row.whileTyping, qPrintable(what + " while typing"));
                // No field of the row lifts this rule: under a modal every key has to give "none".
                QCOMPARE(describe(BoardKeyCommand::resolve(pressOf(key), row.scope, false, true)), "none");
                // Each modifier is tried alone. Shift is left out because letters typed with it
                // still count. pressOf keeps the text "j" even with Ctrl, so only the modifier can
                // stop the match.
                for (const Qt::KeyboardModifier chord :
                    { Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier })
                    QCOMPARE(describe(BoardKeyCommand::resolve(pressOf(key, chord), row.scope, false, false)),
                        "none");
            }
        }
    }

    // One key means one command in a window, and the help's keys identify its lines.
    void keysAreUnambiguous()
    {
        // Holds the scope's number followed by the lower-cased key. A row for both windows enters
        // its key twice under different prefixes and so does not clash with itself, while "J" and
        // "j" in one window do clash.
        QSet<QString> taken;
        for (const BoardKeyCommand::Row &row : BoardKeyCommand::table()) {
            for (const char *key : row.keys) {
                if (!key)
                    continue;
                for (const Scope scope : { Scope::Board, Scope::TicketWindow }) {
                    if (!(int(row.scope) & int(scope)))
                        continue;
                    const QString name = QString::number(int(scope)) + QString::fromUtf8(key).toLower();
                    QVERIFY2(!taken.contains(name), qPrintable(nameOf(row) + " shares " + key));
                    taken.insert(name);
                }
            }
        }
        // Kept apart from the set above, because the help has its own key texts, and two lines
        // with the same text could not be told apart by it.
        QSet<QString> helpKeys;
        for (const QVariant &line : BoardKeyCommand().helpRows()) {
            const QVariantMap map = line.toMap();
            QVERIFY(!map.value("keys").toString().isEmpty());
            QVERIFY(!map.value("description").toString().isEmpty());
            QVERIFY2(
                !helpKeys.contains(map.value("keys").toString()), qPrintable(map.value("keys").toString()));
            helpKeys.insert(map.value("keys").toString());
        }
    }

    // The menus: each entry once, in a place of its own, with the keys that run
    // it shown as the desktop spells them; the shortcut is Qt's only for chords.
    void menusListTheirRows()
    {
        const BoardKeyCommand commands;
        for (const BoardKeyCommand::Menu menu :
            { BoardKeyCommand::FileMenu, BoardKeyCommand::ViewMenu, BoardKeyCommand::HelpMenu }) {
            // The ampersand is Qt's mark for the letter that opens a menu from the keyboard, so
            // each title must have one.
            QVERIFY(BoardKeyCommand::menuTitle(menu).contains(u'&'));
            QSet<int> orders;
            for (const BoardKeyCommand::Row &row : BoardKeyCommand::table()) {
                if (row.menu.menu != menu)
                    continue;
                // Two rows with the same order would leave their sequence in the menu open. As
                // duplicates fail here, the size of the set is also the number of rows that the
                // menu must list.
                QVERIFY2(!orders.contains(row.menu.order), qPrintable(nameOf(row)));
                orders.insert(row.menu.order);
            }
            const QVariantList entries = commands.menuEntries(menu);
            QCOMPARE(entries.size(), orders.size());
            // Starting from 0 means that a row's order must be at least 1. The strict comparison
            // below then proves both the sorting and that no entry appears twice.
            int lastOrder = 0;
            for (const QVariant &value : entries) {
                const QVariantMap entry = value.toMap();
                // An entry carries its command as a number; going back through row() lets the rest
                // be compared with the table itself.
                const auto command = BoardKeyCommand::Command(entry.value("command").toInt());
                const BoardKeyCommand::Row &row = BoardKeyCommand::row(command);
                QVERIFY(row.menu.order > lastOrder);
                lastOrder = row.menu.order;
                QCOMPARE(entry.value("text").toString(), QString::fromUtf8(row.menu.text));
                const QStringList shortcuts = entry.value("shortcuts").toStringList();
                const QString keys = entry.value("keysText").toString();
                if (row.delivery == BoardKeyCommand::Delivery::Shortcut) {
                    QCOMPARE(shortcuts.size(), 1);
                    QCOMPARE(keys, QKeySequence(shortcuts.first()).toString(QKeySequence::NativeText));
                } else {
                    // A key handled by the monitor must not be offered as a shortcut as well, or
                    // Qt would claim it too. The menu only shows it, upper-cased: "q" appears as
                    // "Q", and a row without keys shows nothing.
                    QVERIFY2(shortcuts.isEmpty(), qPrintable(nameOf(row)));
                    QCOMPARE(keys, row.keys[0] ? QString::fromUtf8(row.keys[0]).toUpper() : QString());
                }
            }
        }
        QCOMPARE(BoardKeyCommand::keysText(BoardKeyCommand::Refresh), "Ctrl+R");
        QCOMPARE(BoardKeyCommand::keysText(BoardKeyCommand::ShowHelp), "?");
        // The list comparison includes the order, so Ctrl+F has to stay in front of "/".
        QCOMPARE(BoardKeyCommand::shortcutSequences(BoardKeyCommand::Search), QStringList({ "Ctrl+F", "/" }));
        QVERIFY(BoardKeyCommand::shortcutSequences(BoardKeyCommand::ShowHelp).isEmpty());
    }

    // Every command of the enum has its row: the views name none that the table lacks.
    void everyCommandHasARow()
    {
        const QMetaEnum commands = QMetaEnum::fromType<BoardKeyCommand::Command>();
        // Reading the enum through its meta-object means that a newly added command is checked
        // without touching this test.
        for (int i = 0; i < commands.keyCount(); ++i) {
            const auto command = BoardKeyCommand::Command(commands.value(i));
            // Kept in a variable so that begin and end come from the same object.
            const auto rows = BoardKeyCommand::table();
            QVERIFY2(std::any_of(
                         rows.begin(), rows.end(), [&](const auto &row) { return row.command == command; }),
                commands.key(i));
        }
    }

    // Only the moves carry a direction, the one their keys point to.
    void movesCarryTheirDirection()
    {
        QCOMPARE(BoardKeyCommand::direction(BoardKeyCommand::MoveDown), BoardDirection::Down);
        QCOMPARE(BoardKeyCommand::direction(BoardKeyCommand::MoveUp), BoardDirection::Up);
        QCOMPARE(BoardKeyCommand::direction(BoardKeyCommand::MoveLeft), BoardDirection::Left);
        QCOMPARE(BoardKeyCommand::direction(BoardKeyCommand::MoveRight), BoardDirection::Right);
        for (const BoardKeyCommand::Row &row : BoardKeyCommand::table()) {
            const bool isMove = row.command == BoardKeyCommand::MoveDown
                || row.command == BoardKeyCommand::MoveUp || row.command == BoardKeyCommand::MoveLeft
                || row.command == BoardKeyCommand::MoveRight;
            // The check runs both ways: a move without a direction fails, and so does any other
            // command that has one.
            QCOMPARE(row.direction.has_value(), isMove);
        }
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code moc
// generates for it has to be included at the end.
QTEST_MAIN(TestBoardKeyCommand)
#include "tst_boardkeycommand.moc"
