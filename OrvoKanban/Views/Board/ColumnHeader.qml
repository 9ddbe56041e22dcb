import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban

// The top of a status column: the status's dot and name, and its total.
//
// Nothing in a column header (nor anywhere in a column) takes the focus,
// by a click or by Tab. The board holds the keys: J, K, the arrows, Enter
// and Q act on the highlighted card only while no control has them (Return
// on a focused button presses the button), a click on a column gives the
// keys back to the board, and a Tab stop inside a column would take them
// somewhere out of sight. A control added here gets `focusPolicy:
// Qt.NoFocus` and its key from the board's key commands; the header's
// component test (tests/qml/tst_ColumnHeader.qml) fails otherwise.
RowLayout {
    id: header

    required property string name
    // The status colour as the service sent it.
    required property string statusColor
    required property var totalCount
    property color ink: Theme.boardInk

    spacing: 8

    Rectangle {
        objectName: "statusDot"
        implicitWidth: 9
        implicitHeight: 9
        radius: 4.5
        color: BoardStyle.color(header.statusColor)
    }
    PlainLabel {
        plainText: header.name
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: header.ink
        Layout.fillWidth: true
    }
    PlainLabel {
        objectName: "countBadge"
        plainText: header.totalCount
        font.pixelSize: 10
        color: header.ink
        leftPadding: 8
        rightPadding: 8
        topPadding: 4
        bottomPadding: 4
        background: Rectangle {
            radius: height / 2
            color: Qt.rgba(0, 0, 0, 0.06)
        }
        Accessible.name: qsTr("%Ln tickets", "", header.totalCount)
    }
}
