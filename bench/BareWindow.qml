import QtQuick

// The reference of the start-up comparison: a window of the board's size with
// one list of 200 plain delegates, nothing else.
Window {
    width: 1400
    height: 900
    visible: true
    title: "Bare Qt Quick window"
    color: "#0C66E4"

    ListView {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        model: 200
        delegate: Rectangle {
            required property int index
            width: ListView.view.width
            height: 64
            radius: 8
            color: "white"
            Text {
                anchors.fill: parent
                anchors.margins: 12
                text: "PERF-" + (parent.index + 1) + "  Card number " + (parent.index + 1) + " of the bare list"
                font.pixelSize: 13
                color: "#172B4D"
                elide: Text.ElideRight
            }
        }
    }
}
