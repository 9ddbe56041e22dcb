import QtQuick

// The keyboard focus ring of a control on the blue bars: white, with a gap of
// bar colour between it and the control, so that it stands out both from the
// bar and from a white control. Placed inside the control it rings.
Rectangle {
    required property Item control
    // Buttons ring only for Tab; a text field whenever it takes typing.
    property bool shown: control.visualFocus

    anchors.fill: parent
    anchors.margins: -4
    z: 10
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: "white"
    visible: shown
}
