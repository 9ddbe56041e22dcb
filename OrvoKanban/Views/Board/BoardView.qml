import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import OrvoKanban

// The content of the board window: top bar, header, error banner, the board
// or the connection placeholder, and the status line. Owns no board data; it
// reads the model and calls its operations, and runs the debounced reload, the
// auto-reload loop and the keyboard commands.
Item {
    id: view
    // Everything the window draws sits under one scissor, as the columns'
    // cards must: Qt makes a pipeline per material and clip state, and each is
    // a shader program of its own to the GL driver (compiled on the CPU, and
    // kept, under software rendering), so unclipped top bar and header text
    // would cost a second program of every material.
    clip: true

    required property BoardModel model
    property var selection: null // the ticket id whose detail window is open
    readonly property int autoReloadSeconds: AppPreferences.autoReloadSeconds
    // Dialogs of the window that live outside this view (About, updates).
    property bool otherDialogOpen: false
    readonly property bool dialogOpen: connection.opened || backlogs.opened || shortcuts.opened || otherDialogOpen
    // A manual reload covers the board, except a saved copy: that stays usable
    // while the service is asked, which on a bad line may take its whole time-out.
    readonly property bool coveredByReload: model.loading && !model.refreshingAutomatically && !model.showingSavedBoard
    // No board yet: one is on its way (loading, or the reload after a filter
    // change is due), or a signed-in load failed and the banner says why; only
    // otherwise is a connection what the board needs.
    readonly property bool awaitingFirstBoard: !model.hasBacklog && (model.loading || (debounce.running && debounceFirstLoad))
    readonly property bool firstBoardFailed: !model.hasBacklog && !awaitingFirstBoard && model.connected
                                             && !model.needsConnection && model.error !== ""
    // Hours and minutes in the user's own short format (some locales add seconds).
    function shortTime(date) {
        return date.toLocaleTimeString(Qt.locale(), Qt.locale().timeFormat(Locale.ShortFormat).replace(/[:.]ss/, ""))
    }

    function openConnection() { connection.open() }
    // Opened because the board needs a connection: the dialog says why.
    function askForConnection() {
        connection.open()
        connection.item.reason = view.model.error
    }
    function openBacklogs() { backlogs.open() }
    function openShortcuts() { shortcuts.open() }
    // As the top bar's Refresh does; the ticket window's Ctrl+R comes here.
    function refresh() { view.model.refreshIn(actions) }
    function focusBoard() { board.forceActiveFocus(Qt.OtherFocusReason) }
    function openDetail(ticketID) { view.selection = ticketID }
    // An opened card's mark has been seen.
    onSelectionChanged: if (selection !== null) model.clearMark(selection)
    // A notification clicked: that card, highlighted and opened.
    Connections {
        target: view.model
        function onOpenTicketRequested(ticketID) {
            view.model.highlightedTicketID = ticketID
            view.selection = null
            view.openDetail(ticketID)
        }
    }

    TaskScope { id: actions }       // buttons, keyboard movement, load more
    TaskScope { id: debounceScope } // the reload after a filter change
    TaskScope { id: autoReloadScope }

    // The window gradient, top-left to bottom-right: a top-to-bottom gradient
    // turned onto the diagonal, long enough to reach both corners and wide
    // enough to cover the other two. A rectangle shares its material with the
    // rest of the board, where a shape needs a gradient shader of its own.
    Rectangle {
        readonly property real diagonal: Math.max(1, Math.hypot(view.width, view.height))
        anchors.centerIn: parent
        width: 2 * view.width * view.height / diagonal
        height: diagonal
        rotation: -Math.atan2(view.width, view.height) * 180 / Math.PI
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.boardStart }
            GradientStop { position: 1; color: Theme.boardEnd }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Top bar
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: topBar.implicitHeight + 24
            color: Theme.boardEnd
            RowLayout {
                id: topBar
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                anchors.topMargin: 12
                anchors.bottomMargin: 12
                spacing: 14

                Icon { source: "../icons/board.svg"; sourceSize: Qt.size(18, 18); Accessible.ignored: true }
                Label { text: qsTr("Kanban"); color: "white"; font.pixelSize: 17; font.bold: true }
                BarButton {
                    text: qsTr("Backlogs")
                    symbol: "\u{2630}"
                    onClicked: backlogs.open()
                }
                Item { Layout.fillWidth: true }
                BarButton {
                    symbol: "?"
                    Accessible.name: qsTr("Keyboard shortcuts")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Keyboard shortcuts (?)")
                    ToolTip.delay: 500
                    onClicked: shortcuts.open()
                }
                BarComboBox {
                    id: autoReload
                    implicitWidth: 180
                    Accessible.name: qsTr("Auto reload")
                    textRole: "text"
                    valueRole: "value"
                    model: [
                        { text: qsTr("Auto reload: Off"), value: 0 },
                        { text: qsTr("Auto reload: 5s"), value: 5 },
                        { text: qsTr("Auto reload: 10s"), value: 10 },
                        { text: qsTr("Auto reload: 30s"), value: 30 },
                        { text: qsTr("Auto reload: 60s"), value: 60 },
                        { text: qsTr("Auto reload: 300s"), value: 300 }
                    ]
                    // Read from the list itself: indexOfValue() answers -1 until the
                    // combo box has taken its model in, and is not asked again. A
                    // stored value that names no choice shows "Off", as it runs.
                    currentIndex: Math.max(0, model.findIndex(choice => choice.value === view.autoReloadSeconds))
                    onActivated: index => { AppPreferences.autoReloadSeconds = model[index].value }
                }
                BarButton {
                    text: qsTr("Refresh")
                    symbol: "\u{27F3}"
                    enabled: !view.model.loading
                    onClicked: view.model.refreshIn(actions)
                }
                BarButton {
                    text: qsTr("Connection")
                    iconSource: "../icons/person.svg"
                    onClicked: connection.open()
                }
            }
        }

        BoardHeader {
            id: header
            Layout.fillWidth: true
            model: view.model
            onSearchDismissed: view.focusBoard()
        }

        // Error banner
        Rectangle {
            Layout.fillWidth: true
            visible: view.model.error !== ""
            implicitHeight: banner.implicitHeight + 24
            objectName: "errorBanner"
            color: Theme.warningFill
            RowLayout {
                id: banner
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                Symbol { iconName: "dialog-warning-symbolic"; shape: "warning"; tint: Theme.caution; Accessible.ignored: true }
                SelectableText {
                    Layout.fillWidth: true
                    plainText: view.model.error
                    // Selected for copying, it gives the keys back on Esc.
                    Keys.onEscapePressed: {
                        deselect()
                        view.focusBoard()
                    }
                    color: Theme.warningText
                    selectionColor: palette.highlight
                    selectedTextColor: palette.highlightedText
                    font.pixelSize: 13
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                Button { text: qsTr("Retry"); onClicked: view.model.refreshIn(actions) }
                Button { text: qsTr("Connection"); onClicked: connection.open() }
            }
        }

        // Body
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            KanbanBoard {
                id: board
                anchors.fill: parent
                visible: view.model.hasBacklog
                boardModel: view.model
                scope: actions
                enabled: !view.coveredByReload
                focus: true
                activeFocusOnTab: true
                onCardChosen: ticketID => view.openDetail(ticketID)
                TapHandler { onTapped: board.forceActiveFocus() }
            }

            ColumnLayout {
                anchors.centerIn: parent
                visible: !view.model.hasBacklog && !view.awaitingFirstBoard
                spacing: 10
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    source: "../icons/board.svg"
                    sourceSize: Qt.size(48, 48)
                    opacity: 0.85
                    Accessible.ignored: true
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: view.firstBoardFailed ? qsTr("The board could not be loaded") : qsTr("Connect to your board")
                    font.pixelSize: 22
                    font.bold: true
                    color: "white"
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: view.firstBoardFailed ? qsTr("Retry, or check the connection.") : qsTr("Use Connection to add your Orvo session.")
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }

            // Only manual reloads cover the board; automatic ones never do. With
            // no board yet, any load shows here.
            Rectangle {
                anchors.centerIn: parent
                visible: view.model.hasBacklog ? view.coveredByReload : view.awaitingFirstBoard
                width: loadingRow.implicitWidth + 40
                height: loadingRow.implicitHeight + 40
                radius: 12
                // Opaque and outlined: see-through white ran into the white
                // cards behind it, and only the part over the board's blue read
                // as the box.
                color: Theme.cardFill
                border.width: 1
                border.color: Qt.rgba(Theme.boardInk.r, Theme.boardInk.g, Theme.boardInk.b, 0.6)
                RowLayout {
                    id: loadingRow
                    anchors.centerIn: parent
                    spacing: 10
                    // Made only while shown: the style fades a stopped indicator
                    // out, which would redraw the window for a quarter second
                    // after every load though the cover is already hidden.
                    Loader {
                        active: parent.visible
                        // In the board's ink: the desktop's dark palette would draw it light on the white box.
                        sourceComponent: BusyIndicator { running: true; implicitWidth: 24; implicitHeight: 24; palette.text: Theme.boardInk }
                    }
                    Label { text: qsTr("Loading board…"); color: Theme.boardInk }
                }
            }
        }

        // Status line
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: status.implicitHeight + 24
            color: Qt.rgba(0, 0, 0, 0.12)
            RowLayout {
                id: status
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                Icon { source: "../icons/eye.svg"; sourceSize: Qt.size(12, 12); opacity: 0.85; Accessible.ignored: true }
                Label { text: qsTr("Read-only"); font.pixelSize: 10; color: Qt.rgba(1, 1, 1, 0.85) }
                Item { Layout.fillWidth: true }
                PlainLabel {
                    objectName: "loadedCount"
                    // The hint only while a column has more to show.
                    //: The count of tickets on the board, in the status bar at the foot of the board.
                    plainText: qsTr("%Ln loaded", "", view.model.ticketCount)
                               //: Follows the count of loaded tickets in the status bar, while a column has more.
                               + (view.model.columns.anyHasMore ? qsTr(" · Load more within each column") : "")
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                PlainLabel {
                    visible: !view.model.showingSavedBoard && !isNaN(view.model.lastUpdated.getTime())
                    plainText: visible ? view.shortTime(view.model.lastUpdated) : ""
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
                PlainLabel {
                    objectName: "savedBoard"
                    visible: view.model.showingSavedBoard
                    //: In the status bar while the board shown is the copy saved on this computer; %1 is when it was saved.
                    plainText: visible ? qsTr("Saved board · %1").arg(view.shortTime(view.model.savedBoardTime))
                                    //: Follows "Saved board · <time>" when the saved board was filtered on this computer.
                                    + (view.model.filteredOffline ? qsTr(" · filtered offline") : "") : ""
                    font.pixelSize: 10
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }
    }

    // --- dialogs ---------------------------------------------------------------

    LazyDialog {
        id: connection
        anchors.fill: parent
        dialog: "ConnectionView.qml"
        properties: ({ model: view.model })
    }
    LazyDialog {
        id: backlogs
        anchors.fill: parent
        dialog: "BacklogPickerView.qml"
        properties: ({ model: view.model })
    }
    LazyDialog {
        id: shortcuts
        anchors.fill: parent
        dialog: "KeyboardShortcutsView.qml"
    }

    // The opened card's window; it lives exactly while a card is selected. Made
    // from its file, so that the ticket window's types load with the first card.
    Loader {
        id: detailSheet
        readonly property bool wanted: view.selection !== null
        onWantedChanged: {
            if (wanted)
                setSource(Qt.resolvedUrl("../Ticket/OpenedTicketSheet.qml"), { board: view })
            else
                source = ""
        }
    }

    // --- behaviour ---------------------------------------------------------------

    // One reload 350 ms after the last change of the search text or a filter,
    // and only for the backlog that was shown when the change was made. While
    // a signed-in board is still on its first load there is no backlog yet: the
    // change superseded that load (or its answer will be dropped), so the
    // reload is what brings the board, for the backlog chosen in the settings.
    readonly property string debounceKey: model.search + "|" + (model.assignee === undefined || model.assignee === null ? 0 : model.assignee) + "|" + (model.hideDone ? "true" : "false")
    property var debounceBacklog: 0
    property bool debounceFirstLoad: false
    onDebounceKeyChanged: restartDebounce(true)
    // changed: a filter changed (false for the run when the window opens, which
    // must not start a second first load).
    function restartDebounce(changed) {
        debounceScope.cancel()
        debounce.stop()
        if (view.model.hasBacklog) {
            view.debounceFirstLoad = false
            view.debounceBacklog = view.model.backlogID
        } else if (changed && view.model.connected && !view.model.needsConnection) {
            view.debounceFirstLoad = true
            view.debounceBacklog = view.model.settingsBacklogID
        } else {
            return
        }
        debounce.start()
    }
    Timer {
        id: debounce
        interval: 350
        onTriggered: {
            const due = view.debounceFirstLoad
                ? !view.model.hasBacklog && view.model.connected && !view.model.needsConnection
                  && view.model.settingsBacklogID === view.debounceBacklog
                : view.model.hasBacklog && view.model.backlogID === view.debounceBacklog
            if (due)
                view.model.refreshIn(debounceScope)
        }
    }

    onAutoReloadSecondsChanged: restartAutoReload()
    function restartAutoReload() {
        autoReloadScope.cancel()
        view.model.autoReloadIn(view.autoReloadSeconds, autoReloadScope)
    }

    Connections {
        target: view.model
        function onSettingsBacklogIDChanged() { view.selection = null }
        function onNeedsConnectionChanged() {
            if (view.model.needsConnection)
                view.askForConnection()
        }
        function onHideDoneChanged() { AppPreferences.hideDone = view.model.hideDone }
    }

    Shortcut {
        sequences: BoardKeyCommand.sequences(BoardKeyCommand.Search)
        enabled: !view.dialogOpen
        onActivated: header.focusSearch()
    }

    BoardKeyboardShortcut {
        window: view.Window.window
        hasModal: view.dialogOpen
        onCommand: (command, direction) => {
            const manualReload = view.coveredByReload
            switch (command) {
            case BoardKeyCommand.ShowHelp:
                shortcuts.open()
                break
            case BoardKeyCommand.MyTickets:
                view.model.toggleMyTickets()
                break
            case BoardKeyCommand.OpenCard:
                if (!manualReload) {
                    const id = view.model.keyboardOpenTicketID()
                    if (id !== undefined && id !== null)
                        view.openDetail(id)
                }
                break
            case BoardKeyCommand.MoveDown:
            case BoardKeyCommand.MoveUp:
            case BoardKeyCommand.MoveLeft:
            case BoardKeyCommand.MoveRight:
                if (!manualReload)
                    view.model.navigateIn(direction, actions)
                break
            }
        }
    }

    Component.onCompleted: {
        restartDebounce(false)
        restartAutoReload()
        // The start-up task may have found no usable session before this view existed.
        if (view.model.needsConnection)
            view.askForConnection()
    }
}
