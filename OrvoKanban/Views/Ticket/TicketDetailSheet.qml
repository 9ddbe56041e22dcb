import QtQuick
import QtQuick.Controls
import QtQuick.Window
import OrvoKanban
import "../Controls/PlainText.js" as PlainText

// The window an opened card shows in, modal over the board window and 90 % of
// the screen that shows it. J and K step to the neighbouring card of the
// column: the board's highlight moves and the window follows it with a new
// detail view, so everything of the previous ticket goes with it.
Window {
    id: sheet

    required property BoardModel model
    required property TicketNavigation navigation
    property int autoReloadSeconds: 0

    signal dismissed()
    // Ctrl+R: the board window's menu has the keys only while that window is
    // the active one, and the keyboard shortcuts help lists them for this one too.
    signal refreshBoard()

    Shortcut {
        sequences: BoardKeyCommand.sequences(BoardKeyCommand.Refresh)
        onActivated: sheet.refreshBoard()
    }

    modality: Qt.WindowModal
    flags: Qt.Dialog
    color: palette.window
    Component.onCompleted: Theme.follow(sheet)
    title: detail.item ? PlainText.cut(detail.item.context.issueKey + " · " + detail.item.context.title) : ""
    minimumWidth: 640
    minimumHeight: 420
    // Until the screen is known, the size the window starts with.
    width: sizing.size.width > 0 ? sizing.size.width : 1400
    height: sizing.size.height > 0 ? sizing.size.height : 900
    x: sizing.area.x + (sizing.area.width - width) / 2
    y: sizing.area.y + (sizing.area.height - height) / 2

    DetailWindowSizing {
        id: sizing
        window: sheet.transientParent
    }

    TaskScope { id: moves }

    function dismiss() {
        moves.cancel()
        sheet.dismissed()
    }
    onClosing: close => {
        close.accepted = false
        sheet.dismiss()
    }

    Loader {
        id: detail
        objectName: "ticketDetail"
        anchors.fill: parent
        focus: true
        // A new view, with its own detail model, images and web view, for every ticket shown.
        property real shownTicket: sheet.navigation.ticketID
        onShownTicketChanged: {
            active = false
            active = true
        }
        sourceComponent: TicketDetailView {
            id: ticketView
            context: sheet.navigation.makeDetail(ticketView)
            autoReloadSeconds: sheet.autoReloadSeconds
            onNavigate: direction => sheet.navigation.moveIn(direction, moves)
            onDismiss: sheet.dismiss()
        }
    }
}
