import QtQuick

// A dialog made the first time it opens instead of with the window, and kept
// from then on. It stands in for the dialog: open(), close() and opened, and
// the dialog is laid out in the area this item fills.
//
// The window's dialogs are a sixth of what the board window costs to make,
// and none of them is shown on the way to the first board. Each is named by
// its file rather than written inline, so that its types, and the modules
// they import, load with its first open and not with the window.
Loader {
    id: lazy

    // The dialog's file, beside this one, and the properties it is made with.
    property string dialog
    property var properties: ({})
    readonly property bool opened: item !== null && item.opened

    function open() {
        if (!item)
            setSource(Qt.resolvedUrl(dialog), properties)
        if (item)
            item.open()
    }
    function close() {
        if (item)
            item.close()
    }
}
