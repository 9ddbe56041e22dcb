/*
 * Holds the keyboard and menu commands in one constant table and answers every question about them
 * from it. A key press goes through resolve, which scans the rows that apply to the window and
 * gives back a command; the shortcut sequences, help lines and menu entries are built from the
 * same rows. Lookups by command take its first row, so the order of the rows matters where a
 * command has two. The help's key caps are written apart from the keys that are matched, so a
 * changed key needs both edited. Nothing here keeps state: a result depends on the arguments, the
 * table and the translation in use.
 */
#include "BoardKeyCommand.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <algorithm>

namespace {

using Command = BoardKeyCommand::Command;
using Delivery = BoardKeyCommand::Delivery;
using Scope = BoardKeyCommand::Scope;
using Row = BoardKeyCommand::Row;

// Must stay equal to the context written out in the QT_TRANSLATE_NOOP marks: the texts are
// extracted under that one and looked up under this one, and a mismatch would show the English
// source texts.
constexpr const char *context = "BoardKeyCommand";

// clang-format off
const Row rows[] = {
    { .command = BoardKeyCommand::MoveDown, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "j", "Down" }, .repeats = true,
      .helpKeys = { "J / \u2193" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Select the next card"),
      .direction = BoardDirection::Down },
    { .command = BoardKeyCommand::MoveUp, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "k", "Up" }, .repeats = true,
      .helpKeys = { "K / \u2191" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Select the previous card"),
      .direction = BoardDirection::Up },
    // In the ticket window only the letters move: the arrows scroll.
    { .command = BoardKeyCommand::MoveDown, .scope = Scope::TicketWindow, .delivery = Delivery::KeyMonitor,
      .keys = { "j" }, .repeats = true,
      //: A key cap of the shortcuts help: the keys J and K while a ticket's window is open.
      .helpKeys = { QT_TRANSLATE_NOOP("BoardKeyCommand", "J / K in task") },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Open the next / previous card in the same column"),
      .direction = BoardDirection::Down },
    { .command = BoardKeyCommand::MoveUp, .scope = Scope::TicketWindow, .delivery = Delivery::KeyMonitor,
      .keys = { "k" }, .repeats = true,
      .direction = BoardDirection::Up },
    { .command = BoardKeyCommand::MoveLeft, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "Left" }, .repeats = true,
      .helpKeys = { "\u2190 / \u2192" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Select a card in the previous / next non-empty column"),
      .direction = BoardDirection::Left },
    { .command = BoardKeyCommand::MoveRight, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "Right" }, .repeats = true,
      .direction = BoardDirection::Right },
    // Holding Return or Q down must not open cards or toggle the filter over and over.
    { .command = BoardKeyCommand::OpenCard, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "Return", "Enter" },
      .helpKeys = { "Enter" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Open the selected card") },
    { .command = BoardKeyCommand::MyTickets, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "q" },
      .helpKeys = { "Q" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Toggle tickets assigned to you") },
    { .command = BoardKeyCommand::ShowHelp, .scope = Scope::Board, .delivery = Delivery::KeyMonitor,
      .keys = { "?" },
      .helpKeys = { "?" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Show keyboard shortcuts"),
      .menu = { .menu = BoardKeyCommand::HelpMenu, .order = 1,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&Keyboard Shortcuts") } },
    // Selectable text, a button or the rendered page must not keep the ticket
    // window open: Esc closes it whatever has the focus. The board's dialogs
    // close on their own Esc.
    { .command = BoardKeyCommand::Close, .scope = Scope::TicketWindow, .delivery = Delivery::KeyMonitor,
      .keys = { "Esc" }, .whileTyping = true,
      .helpKeys = { "Esc" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Close the current dialog") },
    // The ticket window has it too: the menu's keys reach only the board window.
    { .command = BoardKeyCommand::Refresh, .scope = Scope::Both, .delivery = Delivery::Shortcut,
      .keys = { "Ctrl+R" },
      .helpKeys = { "Ctrl R" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Refresh the board"),
      .menu = { .menu = BoardKeyCommand::FileMenu, .order = 1,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&Refresh Board") } },
    // "/" typed into a text field stays a character: the field takes it first.
    { .command = BoardKeyCommand::Search, .scope = Scope::Board, .delivery = Delivery::Shortcut,
      .keys = { "Ctrl+F", "/" },
      .helpKeys = { "Ctrl F", "/" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Search tickets") },
    // The top bar's buttons, reachable from the keyboard.
    { .command = BoardKeyCommand::ChooseBacklog, .scope = Scope::Board, .delivery = Delivery::Shortcut,
      .keys = { "Ctrl+B" },
      .helpKeys = { "Ctrl B" },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Choose a backlog"),
      .menu = { .menu = BoardKeyCommand::FileMenu, .order = 2,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&Backlogs\u2026") } },
    { .command = BoardKeyCommand::OpenConnection, .scope = Scope::Board, .delivery = Delivery::Shortcut,
      .keys = { "Ctrl+," },
      .helpKeys = { "Ctrl ," },
      .help = QT_TRANSLATE_NOOP("BoardKeyCommand", "Open the connection settings"),
      .menu = { .menu = BoardKeyCommand::FileMenu, .order = 3,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&Connection\u2026") } },
    { .command = BoardKeyCommand::Quit, .scope = Scope::Board, .delivery = Delivery::Shortcut,
      .keys = { "Ctrl+Q" },
      .menu = { .menu = BoardKeyCommand::FileMenu, .order = 4,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&Quit"), .separatorBefore = true } },
    { .command = BoardKeyCommand::NotifyAboutMyTickets, .scope = Scope::Board, .delivery = Delivery::None,
      .menu = { .menu = BoardKeyCommand::ViewMenu, .order = 1,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&Notify About My Tickets"), .checkable = true } },
    { .command = BoardKeyCommand::About, .scope = Scope::Board, .delivery = Delivery::None,
      .menu = { .menu = BoardKeyCommand::HelpMenu, .order = 2,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "&About Orvo Kanban") } },
    { .command = BoardKeyCommand::CheckForUpdates, .scope = Scope::Board, .delivery = Delivery::None,
      .menu = { .menu = BoardKeyCommand::HelpMenu, .order = 3,
                .text = QT_TRANSLATE_NOOP("BoardKeyCommand", "Check for &Updates\u2026") } },
};
// clang-format on

const char *const menuTitles[] = {
    nullptr,
    QT_TRANSLATE_NOOP("BoardKeyCommand", "&File"),
    QT_TRANSLATE_NOOP("BoardKeyCommand", "&View"),
    QT_TRANSLATE_NOOP("BoardKeyCommand", "&Help"),
};

// Rows leave out texts they don't need, so null is an ordinary input here and gives an empty
// string. The lookup happens on each call, so the table itself holds only source texts.
QString translated(const char *text)
{
    return text ? QCoreApplication::translate(context, text) : QString();
}

// Scopes are bits: Both is 3, so it meets Board (3 & 1 = 1) and TicketWindow (3 & 2 = 2), while
// Board against TicketWindow gives 1 & 2 = 0.
bool applies(const Row &row, Scope scope)
{
    return (int(row.scope) & int(scope)) != 0;
}

// A key name of more than one character names a key ("Down", "Esc"); one
// character is the text the key types.
bool isKeyName(const char *key)
{
    // The first test keeps an empty string from being read past its end. Bytes are counted, not
    // characters, so a single character outside ASCII would pass for a name.
    return key[0] != '\0' && key[1] != '\0';
}

// Gives the Qt::Key value for a key name, so "Down" becomes Qt::Key_Down. The check for an empty
// sequence comes before the index, and modifiers in the name are dropped.
int keyOf(const char *name)
{
    // The portable format reads the table's English names the same way whatever language the
    // desktop uses.
    const QKeySequence sequence
        = QKeySequence::fromString(QLatin1StringView(name), QKeySequence::PortableText);
    return sequence.isEmpty() ? 0 : sequence[0].key();
}

} // namespace

// The span looks into a constant array of static lifetime, so callers may keep it and the rows'
// addresses.
std::span<const Row> BoardKeyCommand::table()
{
    return rows;
}

// Finds the first row of a command. MoveDown and MoveUp have two each, with the board's row first,
// so a lookup by command gets the board's keys and help and never those of the ticket window.
const Row &BoardKeyCommand::row(Command command)
{
    const auto found
        = std::find_if(std::begin(rows), std::end(rows), [&](const Row &r) { return r.command == command; });
    // Each command needs a row: the assert checks this only in builds that have assertions on, and
    // the next line relies on it.
    Q_ASSERT(found != std::end(rows));
    return *found;
}

// Works in two steps: find the row the key belongs to, then ask whether that row allows the
// present state. A refusal in the second step ends the search, so no later row gets the key. None
// tells the caller that the key is not a command here.
std::optional<Command> BoardKeyCommand::resolve(
    const QKeyEvent &event, Scope scope, bool isEditing, bool hasModal, bool inPage)
{
    // Ctrl, Alt and Meta stand for the shortcuts of other components (Ctrl+Q
    // quits); Shift is needed for "?" and upper-case letters, and keypad keys
    // carry Qt::KeypadModifier, so neither blocks a command.
    constexpr Qt::KeyboardModifiers chords = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // An open dialog blocks every command, also those marked whileTyping, so Esc there is left to
    // the dialog.
    if (hasModal || (event.modifiers() & chords))
        return std::nullopt;
    // Lower case makes Shift+J or Caps Lock match "j"; one-character keys in the table must
    // therefore be written in lower case.
    const QString text = event.text().toLower();
    const Row *matched = nullptr;
    // By the key first, then by the text typed.
    for (const bool byName : { true, false }) {
        // The first match in table order wins, so two rows of the same scope should not share a
        // key.
        for (const Row &row : rows) {
            // The scope decides between rows with the same key: "j" in the ticket window skips the
            // board's row and finds the later one. "Down" finds no row there and resolves to none,
            // which leaves the arrow to scrolling.
            if (row.delivery != Delivery::KeyMonitor || !applies(row, scope))
                continue;
            for (const char *key : row.keys) {
                // Unused slots of the key array are null. The other test leaves names to the first
                // pass and typed characters to the second.
                if (!key || isKeyName(key) != byName)
                    continue;
                // Names compare with the key code, so Return matches whatever text it carries.
                // Characters compare with the whole text typed, so "?" matches wherever the layout
                // puts it, and a press that types nothing matches none of them.
                if (byName ? keyOf(key) == event.key() : text == QLatin1StringView(key)) {
                    matched = &row;
                    break;
                }
            }
            if (matched)
                break;
        }
        if (matched)
            break;
    }
    if (!matched)
        return std::nullopt;
    // Keeps a "j" typed into a text field from moving the highlight. Of the rows now in the table
    // only Close passes while typing.
    if ((isEditing || inPage) && !matched->whileTyping)
        return std::nullopt;
    // A held "j" goes on moving with each repeat, while a held "q" counts once, at the first
    // press.
    if (event.isAutoRepeat() && !matched->repeats)
        return std::nullopt;
    return matched->command;
}

// None for a command that is not a move. Both rows of MoveDown and of MoveUp carry the same
// direction, so taking the first row is enough for either window.
std::optional<BoardDirection> BoardKeyCommand::direction(Command command)
{
    return row(command).direction;
}

// Empty for a command without a help text, such as Quit. For MoveDown it is the board's text, as
// the first row is the one read.
QString BoardKeyCommand::helpText(Command command)
{
    return translated(row(command).help);
}

// The "&" before the mnemonic stays in the text, for the menu to interpret.
QString BoardKeyCommand::menuText(Command command)
{
    return translated(row(command).menu.text);
}

// The enum value is the index, so the titles must stand in the order of Menu. NoMenu is 0 and
// meets the null entry, which gives an empty title.
QString BoardKeyCommand::menuTitle(Menu menu)
{
    return translated(menuTitles[menu]);
}

// Shows only the first key of a command: Search gives the spelling of "Ctrl+F" and leaves "/" out.
QString BoardKeyCommand::keysText(Command command)
{
    const Row &r = row(command);
    const char *key = r.keys[0];
    // Commands reached only through a menu, such as About, have no key to show.
    if (!key)
        return {};
    // A typed character is shown as on the key cap: "q" becomes "Q" and "?" stays as it is. Names
    // such as "Esc" go on to the conversion below.
    if (r.delivery == Delivery::KeyMonitor && !isKeyName(key))
        return QString::fromUtf8(key).toUpper();
    return QKeySequence::fromString(QLatin1StringView(key), QKeySequence::PortableText)
        .toString(QKeySequence::NativeText);
}

// Refresh gives one sequence and Search two, in table order.
QStringList BoardKeyCommand::shortcutSequences(Command command)
{
    QStringList sequences;
    const Row &r = row(command);
    // Leaving out key-monitor keys keeps them from being bound a second time as Qt shortcuts,
    // which would take "j" or "?" outside the checks in resolve.
    if (r.delivery != Delivery::Shortcut)
        return sequences;
    for (const char *key : r.keys) {
        if (key)
            sequences.append(QLatin1StringView(key));
    }
    return sequences;
}

// Makes one line per help key, not per command: Search gives two lines with the same description,
// and a row without help keys, such as MoveLeft's partner MoveRight, gives none.
QVariantList BoardKeyCommand::helpRows() const
{
    QVariantList lines;
    for (const Row &row : rows) {
        for (const char *keys : row.helpKeys) {
            if (!keys)
                continue;
            // The "keys" value stays the source text even when a translated "shown" value joins
            // it, so a view should prefer "shown" where it is present.
            QVariantMap line { { QStringLiteral("keys"), QString::fromUtf8(keys) },
                { QStringLiteral("description"), translated(row.help) } };
            // Keys with words in them have a translation; the others stand for themselves.
            if (const QString shown = translated(keys);
                shown != line.value(QStringLiteral("keys")).toString())
                line.insert(QStringLiteral("shown"), shown);
            lines.append(line);
        }
    }
    return lines;
}

QVariantList BoardKeyCommand::menuEntries(Menu menu) const
{
    std::vector<const Row *> inMenu;
    for (const Row &row : rows) {
        // Rows without a place in a menu carry NoMenu, so without the first test asking for NoMenu
        // would list all of them.
        if (menu != NoMenu && row.menu.menu == menu)
            inMenu.push_back(&row);
    }
    // The order numbers decide, not the table: ShowHelp (1) comes before About (2) and
    // CheckForUpdates (3). Entries with equal numbers keep their table order.
    std::stable_sort(inMenu.begin(), inMenu.end(),
        [](const Row *a, const Row *b) { return a->menu.order < b->menu.order; });
    QVariantList entries;
    for (const Row *row : inMenu) {
        // The keys are looked up by command, which reads its first row, so a menu place belongs on
        // that row. ShowHelp gets an empty "shortcuts" list but the keysText "?": the menu shows
        // the key without binding it.
        entries.append(QVariantMap {
            { QStringLiteral("command"), int(row->command) },
            { QStringLiteral("text"), translated(row->menu.text) },
            { QStringLiteral("shortcuts"), shortcutSequences(row->command) },
            { QStringLiteral("keysText"), keysText(row->command) },
            { QStringLiteral("separatorBefore"), row->menu.separatorBefore },
            { QStringLiteral("checkable"), row->menu.checkable },
        });
    }
    return entries;
}
