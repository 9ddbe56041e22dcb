import QtQuick
import QtQuick.Controls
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
    title: "Orvo Kanban"
    // The desktop's palette for the menus, dialogs and controls, light or dark.
    Component.onCompleted: Theme.follow(window)

    TaskScope { id: menuTasks }
    // Change marks last until the user has had the window in front.
    Binding { target: window.boardModel; property: "windowActive"; value: window.active }

    menuBar: MenuBar {
        // Under a scissor as the board is (see BoardView): one shader program
        // per material for the whole window.
        clip: true
        // The bar keeps a title lit that was under the pointer when its menu
        // closed, long after the pointer left; once neither holds, it goes dark.
        delegate: MenuBarItem {
            id: title
            function darkenUnlessInUse() {
                if (!title.hovered && !(title.menu && title.menu.visible))
                    title.highlighted = false
            }
            onHoveredChanged: title.darkenUnlessInUse()
            Connections {
                target: title.menu
                function onClosed() { title.darkenUnlessInUse() }
            }
        }
        Menu {
            title: "&File"
            Action {
                text: "&Refresh Board"
                shortcut: "Ctrl+R"
                onTriggered: window.boardModel.refreshIn(menuTasks)
            }
            // The top bar's buttons, reachable from the keyboard.
            Action {
                text: "&Backlogs…"
                shortcut: "Ctrl+B"
                onTriggered: board.openBacklogs()
            }
            Action {
                text: "&Connection…"
                shortcut: "Ctrl+,"
                onTriggered: board.openConnection()
            }
            MenuSeparator {}
            Action {
                text: "&Quit"
                shortcut: StandardKey.Quit
                onTriggered: Qt.quit()
            }
        }
        Menu {
            title: "&View"
            Action {
                text: "&Notify About My Tickets"
                checkable: true
                checked: window.notifyAboutMyTickets
                onTriggered: AppPreferences.setBoolean("notifyAboutMyTickets", checked)
            }
        }
        Menu {
            title: "&Help"
            Action { text: "&Keyboard Shortcuts"; onTriggered: board.openShortcuts() }
            Action { text: "&About Orvo Kanban"; onTriggered: about.open() }
            Action { text: "Check for &Updates…"; onTriggered: updates.open() }
        }
    }

    BoardView {
        id: board
        anchors.fill: parent
        model: window.boardModel
        otherDialogOpen: updates.opened || about.opened
    }

    // The display chosen in the connection dialog; the window follows at once.
    function storedDisplay() {
        const stored = AppPreferences.integer("preferredDisplayID")
        return stored === undefined || stored === null ? Displays.mainDisplayID() : stored
    }
    property int preferredDisplayID: storedDisplay()
    // Desktop notifications about the user's tickets: on unless turned off.
    function storedNotify() { return AppPreferences.boolean("notifyAboutMyTickets") !== false }
    property bool notifyAboutMyTickets: storedNotify()
    Connections {
        target: AppPreferences
        function onChanged(key) {
            if (key === "preferredDisplayID")
                window.preferredDisplayID = window.storedDisplay()
            else if (key === "notifyAboutMyTickets")
                window.notifyAboutMyTickets = window.storedNotify()
        }
    }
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
