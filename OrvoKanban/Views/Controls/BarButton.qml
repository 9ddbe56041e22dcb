import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A flat top-bar button: a symbol and an optional text, white on the bar.
// Reached with Tab, not kept by a click; Return or Space presses it.
AbstractButton {
    id: button
    property string symbol: ""
    property url iconSource: ""

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: button.clicked()
    Keys.onEnterPressed: button.clicked()
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    opacity: enabled ? 1 : 0.45
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: 6
        color: button.down ? Qt.rgba(1, 1, 1, 0.28) : button.hovered ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(1, 1, 1, 0.12)
    }
    // The button's name says what it does; its symbol and text say nothing more.
    contentItem: RowLayout {
        spacing: 6
        Icon { visible: button.iconSource != ""; source: button.iconSource; sourceSize: Qt.size(15, 15); Accessible.ignored: true }
        PlainLabel { visible: button.symbol !== ""; plainText: button.symbol; color: "white"; font.pixelSize: 14; Accessible.ignored: true }
        PlainLabel { visible: button.text !== ""; plainText: button.text; color: "white"; font.pixelSize: 13; Accessible.ignored: true }
    }

    FocusRing { control: button }
}
