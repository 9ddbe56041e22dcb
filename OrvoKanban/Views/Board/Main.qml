import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Window
import OrvoKanban

// The board window with its menus.
ApplicationWindow {
    id: window

    required property BoardModel boardModel
    required property AppUpdateModel updateModel

    width: 1400
    height: 900
    minimumWidth: 900
    minimumHeight: 600
    // Shown by the application, once the first board is in or soon after.
    visible: false
    title: qsTr("Orvo Kanban")
    // The desktop's palette for the menus, dialogs and controls, light or dark.
    Component.onCompleted: Theme.follow(window)

    TaskScope { id: menuTasks }

    // A menu title without its mnemonic marker, as a screen reader says it.
    function withoutMnemonic(text) { return text.replace(/&(.)/g, "$1") }
    // The key that opens a menu from the keyboard: Alt and its mnemonic.
    function mnemonicKeys(text) {
        const found = /&([^&])/.exec(text)
        return found ? "Alt+" + found[1].toUpperCase() : ""
    }

    // An entry of the menus: its text, and at its far end the keys that run
    // it, as desktop menus show them; both from the command's row of the table.
    component MenuEntry: MenuItem {
        id: entry
        readonly property string keysText: entry.action && entry.action.keysText !== undefined
                                           ? entry.action.keysText : ""
        // Read by assistive technology as the entry's key binding (MenuAccessible).
        readonly property string accessibleKeyBinding: entry.keysText
        readonly property color ink: entry.down || entry.highlighted ? entry.palette.highlightedText
                                                                     : entry.palette.text
        Accessible.name: entry.text.replace(/&(.)/g, "$1")
        Accessible.onPressAction: {
            if (!entry.enabled || !entry.action)
                return
            entry.action.trigger(entry)
            if (entry.menu)
                entry.menu.dismiss()
        }
        contentItem: Item {
            readonly property real indicatorPadding: entry.checkable && entry.indicator ? entry.indicator.width + entry.spacing : 0
            implicitWidth: indicatorPadding + label.implicitWidth + (entry.keysText !== "" ? 32 + keysLabel.implicitWidth : 0)
            implicitHeight: Math.max(label.implicitHeight, keysLabel.implicitHeight)
            IconLabel {
                id: label
                x: parent.indicatorPadding
                anchors.verticalCenter: parent.verticalCenter
                display: entry.display
                alignment: Qt.AlignLeft
                icon: entry.icon
                text: entry.text
                font: entry.font
                color: entry.ink
            }
            Label {
                id: keysLabel
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: entry.keysText
                textFormat: Text.PlainText
                font: entry.font
                color: entry.ink
                opacity: entry.enabled ? 0.75 : 0.5
            }
        }
    }

    // What a menu entry does, by its command.
    function run(command, checked) {
        switch (command) {
        case BoardKeyCommand.Refresh:
            window.boardModel.refreshIn(menuTasks)
            break
        case BoardKeyCommand.ChooseBacklog:
            board.openBacklogs()
            break
        case BoardKeyCommand.OpenConnection:
            board.openConnection()
            break
        case BoardKeyCommand.Quit:
            Qt.quit()
            break
        case BoardKeyCommand.NotifyAboutMyTickets:
            AppPreferences.notifyAboutMyTickets = checked
            break
        case BoardKeyCommand.ShowHelp:
            board.openShortcuts()
            break
        case BoardKeyCommand.About:
            about.open()
            break
        case BoardKeyCommand.CheckForUpdates:
            updates.open()
            break
        }
    }
    function isChecked(command) {
        return command === BoardKeyCommand.NotifyAboutMyTickets && window.notifyAboutMyTickets
    }

    // One menu of the bar, its entries the table's rows for it in their order;
    // the window runs them.
    component CommandMenu: Menu {
        id: commandMenu
        required property int place
        required property var runner
        title: BoardKeyCommand.title(commandMenu.place)
        // As wide as its widest entry: the style's menu is 200 wide whatever its
        // entries, and a translated entry with its keys beside it may need more.
        width: {
            let widest = implicitWidth
            for (let i = 0; i < count; ++i) {
                const entry = itemAt(i)
                if (entry)
                    widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
            }
            return Math.ceil(widest)
        }
        // Spelled out: an inline component does not wrap an object in a component itself.
        delegate: Component {
            MenuEntry {}
        }
        Component {
            id: separator
            MenuSeparator {}
        }
        Instantiator {
            model: BoardKeyCommand.menuEntries(commandMenu.place)
            delegate: Action {
                required property var modelData
                readonly property string keysText: modelData.keysText
                readonly property bool separatorBefore: modelData.separatorBefore
                text: modelData.text
                shortcut: modelData.shortcuts.length > 0 ? modelData.shortcuts[0] : ""
                checkable: modelData.checkable
                checked: commandMenu.runner.isChecked(modelData.command)
                onTriggered: commandMenu.runner.run(modelData.command, checked)
            }
            // Made at once and in order, so each goes to the end of the menu.
            onObjectAdded: (index, action) => {
                if (action.separatorBefore)
                    commandMenu.addItem(separator.createObject(commandMenu.contentItem))
                commandMenu.addAction(action)
            }
        }
    }

    // Change marks last until the user has had the window in front.
    Binding { target: window.boardModel; property: "windowActive"; value: window.active }

    menuBar: MenuBar {
        id: bar
        // Under a scissor as the board is (see BoardView): one shader program
        // per material for the whole window.
        clip: true
        // The bar keeps a title lit that was under the pointer when its menu
        // closed, long after the pointer left; once neither holds, it goes dark.
        //
        // A menu that closes with the pointer still on its title (Esc, or an
        // entry chosen with the keys) leaves the bar believing the menu open:
        // the next click on the title would only "close" it, and any title the
        // pointer passes would open its menu. Once the menu is gone, its title
        // is triggered once more, which is the bar's own way of closing it; the
        // focus that this moves to the title goes back where it was: to what
        // had it before the menu opened, and on to the dialog an entry opened.
        delegate: MenuBarItem {
            id: title
            property bool closingFromTitle: false
            property bool barThinksOpen: false
            property Item focusBeforeMenu: null
            function darkenUnlessInUse() {
                if (!title.hovered && !(title.menu && title.menu.visible))
                    title.highlighted = false
            }
            function settleBar() {
                if (!title.barThinksOpen)
                    return
                title.barThinksOpen = false
                if (!title.highlighted || title.menu.visible || bar.anyMenuVisible())
                    return
                const focused = title.Window.activeFocusItem
                const before = title.focusBeforeMenu
                title.focusBeforeMenu = null
                title.triggered()
                if (before && before !== title)
                    before.forceActiveFocus(Qt.PopupFocusReason)
                if (focused && focused !== title && focused !== before)
                    focused.forceActiveFocus(Qt.PopupFocusReason)
            }
            // A menu for a screen reader: named without the mnemonic marker,
            // pressed to open, with Alt and the mnemonic as its keys
            // (MenuAccessible reads them).
            readonly property string accessibleKeyBinding: window.mnemonicKeys(title.text)
            Accessible.name: window.withoutMnemonic(title.text)
            Accessible.onPressAction: title.triggered()
            onTriggered: title.closingFromTitle = !!title.menu && title.menu.visible
            onHoveredChanged: title.darkenUnlessInUse()
            Connections {
                target: title.menu
                function onAboutToShow() { title.focusBeforeMenu = title.Window.activeFocusItem }
                function onAboutToHide() {
                    title.barThinksOpen = !title.closingFromTitle && title.hovered && title.highlighted
                    title.closingFromTitle = false
                }
                function onClosed() {
                    title.darkenUnlessInUse()
                    Qt.callLater(title.settleBar)
                }
            }
        }
        function anyMenuVisible() {
            for (let i = 0; i < count; ++i) {
                const menu = menuAt(i)
                if (menu && menu.visible)
                    return true
            }
            return false
        }
        CommandMenu { place: BoardKeyCommand.FileMenu; runner: window }
        CommandMenu { place: BoardKeyCommand.ViewMenu; runner: window }
        CommandMenu { place: BoardKeyCommand.HelpMenu; runner: window }
    }

    BoardView {
        id: board
        anchors.fill: parent
        model: window.boardModel
        otherDialogOpen: updates.opened || about.opened
    }

    // The display chosen in the connection dialog; the window follows at once.
    readonly property int preferredDisplayID: AppPreferences.preferredDisplayID ?? Displays.mainDisplayID()
    // Desktop notifications about the user's tickets: on unless turned off.
    readonly property bool notifyAboutMyTickets: AppPreferences.notifyAboutMyTickets
    WindowPlacement {
        window: window
        displayID: window.preferredDisplayID
    }

    LazyDialog {
        id: updates
        anchors.fill: parent
        dialog: "AppUpdateView.qml"
        properties: ({ model: window.updateModel })
    }

    LazyDialog {
        id: about
        anchors.fill: parent
        dialog: "AboutView.qml"
        properties: ({ version: window.updateModel.currentVersion })
    }
}
