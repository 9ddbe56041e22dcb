import QtQuick
import OrvoKanban

// The window of the card the board has selected. The board makes it from this
// file, so that the ticket window's types load with the first card opened and
// not with the board window.
TicketDetailSheet {
    id: sheetWindow

    // The board view that opened it.
    required property Item board

    transientParent: board.Window.window
    model: board.model
    navigation: board.model.makeNavigation(board.selection, sheetWindow)
    autoReloadSeconds: board.autoReloadSeconds
    visible: true
    onDismissed: board.selection = null
    onRefreshBoard: board.refresh()
}
