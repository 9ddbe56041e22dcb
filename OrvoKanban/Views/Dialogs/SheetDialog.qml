import QtQuick
import QtQuick.Controls
import OrvoKanban

// The frame every dialog of the app shares: modal over its window, centred,
// closed by Esc, its own title row in the content instead of the style's
// header, margins round the content, and a rounded sheet in the palette's
// window colour.
Dialog {
    id: sheet

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    parent: Overlay.overlay
    anchors.centerIn: parent
    header: null
    footer: null
    padding: 26
    font.pixelSize: 13

    background: Rectangle {
        radius: 10
        color: sheet.palette.window
        border.color: Theme.hairline
    }
}
