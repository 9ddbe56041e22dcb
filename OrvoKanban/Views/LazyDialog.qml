import QtQuick

// A dialog made the first time it opens instead of with the window, and kept
// from then on. It stands in for the dialog: open(), close() and opened, and
// the dialog is laid out in the area this item fills.
//
// The window's dialogs are a sixth of what the board window costs to make,
// and none of them is shown on the way to the first board.
Loader {
    id: lazy

    // The dialog, made once on the first open().
    property Component dialog
    readonly property bool opened: item !== null && item.opened

    active: false
    sourceComponent: dialog

    function open() {
        active = true
        item.open()
    }
    function close() {
        if (item)
            item.close()
    }
}
