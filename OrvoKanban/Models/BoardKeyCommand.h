#pragma once

#include "Board/BoardDirection.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>
#include <span>

class QKeyEvent;

// The commands of the board and ticket windows, each declared once in one
// table: its keys, whether a held key repeats it, its text in the shortcuts
// help and its place in the menus. The key monitor resolves key presses from
// it, the menus and the help list their rows from it, and the views handle
// the command by its enum value. A new command is a row in the table and its
// case in the handler of the window it applies to.
//
// Texts are English source texts marked for translation in the context
// "BoardKeyCommand"; the lists for the views hand them over translated.
class BoardKeyCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum Command {
        MoveDown,
        MoveUp,
        MoveLeft,
        MoveRight,
        OpenCard,
        MyTickets,
        ShowHelp,
        Close,
        Refresh,
        Search,
        ChooseBacklog,
        OpenConnection,
        Quit,
        NotifyAboutMyTickets,
        About,
        CheckForUpdates,
    };
    Q_ENUM(Command)

    enum Menu { NoMenu, FileMenu, ViewMenu, HelpMenu };
    Q_ENUM(Menu)

    enum class Scope { Board = 1, TicketWindow = 2, Both = Board | TicketWindow };

    // How the keys reach the command. The key monitor takes plain keys
    // (Shift allowed), only while nothing is typed into and no dialog is open;
    // arrows, Return and Esc by their key, everything else by the text it
    // types, so that letters follow the keyboard layout. Chords, and keys a
    // text field must still get, go through Qt's shortcuts.
    enum class Delivery { None, KeyMonitor, Shortcut };

    struct MenuPlace {
        Menu menu = NoMenu;
        int order = 0; // among the entries of its menu
        const char *text = nullptr; // with "&" before the mnemonic
        bool separatorBefore = false;
        bool checkable = false;
    };

    struct Row {
        Command command = MoveDown;
        Scope scope = Scope::Board;
        Delivery delivery = Delivery::None;
        // Key-monitor keys: a key name ("Down", "Return", "Esc") or the one
        // character typed ("j", "?"); shortcuts: key sequences ("Ctrl+R").
        std::array<const char *, 2> keys {};
        bool repeats = false; // on a held key's automatic repeats
        // Taken even while typing, or inside the ticket page (Esc in the ticket window).
        bool whileTyping = false;
        // The help's rows for the command: the keys as the user reads them (marked
        // for translation where words are in them);
        // none when another row's help line speaks for it too.
        std::array<const char *, 2> helpKeys {};
        const char *help = nullptr;
        MenuPlace menu {};
        std::optional<BoardDirection> direction {}; // for the moves
    };

    [[nodiscard]] static std::span<const Row> table();
    [[nodiscard]] static const Row &row(Command command);

    // What a key press asks for in a window of the given scope, or none.
    // isEditing: a text control has the focus; hasModal: a dialog, menu or
    // pop-up list is open over the window; inPage: the focus is inside the
    // rendered page, which takes its own keys.
    [[nodiscard]] static std::optional<Command> resolve(
        const QKeyEvent &event, Scope scope, bool isEditing, bool hasModal, bool inPage = false);
    [[nodiscard]] static std::optional<BoardDirection> direction(Command command);

    // The translated texts, as the views show them.
    [[nodiscard]] static QString helpText(Command command);
    [[nodiscard]] static QString menuText(Command command);
    [[nodiscard]] static QString menuTitle(Menu menu);
    // The keys shown beside a menu entry and given to screen readers: a
    // shortcut in the desktop's spelling ("Ctrl+R"), or the key the monitor
    // takes ("?").
    [[nodiscard]] static QString keysText(Command command);
    // The key sequences Qt's shortcuts take for it (none for key-monitor keys).
    [[nodiscard]] static QStringList shortcutSequences(Command command);

    using QObject::QObject;

    // The shortcuts help, in table order: { keys, description } per line.
    Q_INVOKABLE QVariantList helpRows() const;
    // A menu's entries in their order: { command, text, shortcuts, keysText,
    // separatorBefore, checkable }.
    Q_INVOKABLE QVariantList menuEntries(BoardKeyCommand::Menu menu) const;
    Q_INVOKABLE QString title(BoardKeyCommand::Menu menu) const { return menuTitle(menu); }
    Q_INVOKABLE QStringList sequences(BoardKeyCommand::Command command) const
    {
        return shortcutSequences(command);
    }
};
