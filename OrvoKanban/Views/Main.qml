import QtQuick
import QtQuick.Controls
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
    visible: true
    title: "Orvo Kanban"
    // The desktop's palette for the menus, dialogs and controls, light or dark.
    Component.onCompleted: Theme.follow(window)

    TaskScope { id: menuTasks }

    menuBar: MenuBar {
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
    Connections {
        target: AppPreferences
        function onChanged(key) {
            if (key === "preferredDisplayID")
                window.preferredDisplayID = window.storedDisplay()
        }
    }
    WindowPlacement {
        window: window
        displayID: window.preferredDisplayID
    }

    LazyDialog {
        id: updates
        anchors.fill: parent
        dialog: Component { AppUpdateView { model: window.updateModel; anchors.centerIn: parent } }
    }

    LazyDialog {
        id: about
        anchors.fill: parent
        dialog: Component {
            Dialog {
                modal: true
                anchors.centerIn: parent
                title: "About Orvo Kanban"
                standardButtons: Dialog.Close
                Label {
                    text: "Orvo Kanban " + Qt.application.version + "\nA read-only Kanban board for Orvo."
                }
            }
        }
    }
}
