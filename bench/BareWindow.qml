import QtQuick

// The reference of the start-up comparison: a window of the board's size with
// one list of plain delegates (200 unless the program sets another number), nothing else.
Window {
    id: root
    property int delegates: 200

    width: 1400
    height: 900
    visible: true
    title: "Bare Qt Quick window"
    color: "#0C66E4"

    ListView {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 10
        model: root.delegates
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
