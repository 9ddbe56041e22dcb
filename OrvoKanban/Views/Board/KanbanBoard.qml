import QtQuick
import QtQuick.Controls
import OrvoKanban

// The strip of status columns, scrolling sideways when they do not fit; the
// column of the highlighted card is brought to the centre.
ListView {
    id: strip

    required property BoardModel boardModel
    required property TaskScope scope
    signal cardChosen(var ticketID)

    orientation: ListView.Horizontal
    spacing: 16
    leftMargin: 20
    rightMargin: 20
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    interactive: false // the columns scroll their cards; sideways is the scroll bar's and the wheel's
    // Shown whenever the columns do not fit, not only under the pointer.
    ScrollBar.horizontal: ScrollBar {
        id: sideways
        policy: sideways.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        Accessible.name: qsTr("Columns of the board")
        padding: 3
        contentItem: Rectangle {
            implicitHeight: 8
            radius: 4
            visible: sideways.size < 1
            color: Qt.rgba(1, 1, 1, sideways.pressed ? 0.9 : sideways.hovered ? 0.75 : 0.6)
        }
    }
    // A list of columns: as one, the strip is a stop of Tab.
    Accessible.role: Accessible.List
    Accessible.name: qsTr("Board")

    // The strip holds the board's keys itself: an item inside that the list
    // handed its focus to (its current column) gives it back. Nothing in a
    // column takes the focus of its own (ColumnHeader.qml says why).
    onActiveFocusChanged: {
        if (activeFocus)
            Qt.callLater(strip.takeInnerFocus)
    }
    function takeInnerFocus() {
        const inner = Window.activeFocusItem
        if (strip.activeFocus && inner && inner !== strip && !inner.visualFocus)
            inner.focus = false
    }

    // A screen reader follows the highlighted card, not only the strip.
    HighlightAnnouncer {
        board: strip
        highlight: strip.boardModel.highlight
    }

    readonly property real columnWidth: BoardStyle.columnWidth(width, count)

    model: strip.boardModel.columns
    // The list's highlight of its current column would glide after the
    // board loads, redrawing the window every frame for most of a second.
    highlightFollowsCurrentItem: false
    delegate: KanbanColumn {
        width: strip.columnWidth
        height: strip.height - 40
        y: 20
        board: strip.boardModel
        scope: strip.scope
        onCardChosen: ticketID => strip.cardChosen(ticketID)
    }

    // By the column's index: a column far off-screen has no item yet.
    Connections {
        target: strip.boardModel
        function onHighlightedColumnKeyChanged() {
            const key = strip.boardModel.highlightedColumnKey
            if (key === "")
                return
            const index = strip.boardModel.columnIndex(key)
            if (index >= 0)
                strip.positionViewAtIndex(index, ListView.Center)
        }
    }

    function scrollSideways(dx) {
        const least = strip.originX - strip.leftMargin
        const most = Math.max(least, strip.originX + strip.contentWidth + strip.rightMargin - strip.width)
        strip.contentX = Math.min(most, Math.max(least, strip.contentX + dx))
    }

    // Sideways wheels, touchpad swipes and Shift with the wheel move the strip;
    // plain vertical wheels go on to the column under the pointer. Over the
    // columns, so that it sees the wheel before their lists do; it takes no clicks.
    MouseArea {
        parent: strip
        anchors.fill: parent
        z: 1
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const across = Math.abs(wheel.angleDelta.x) > Math.abs(wheel.angleDelta.y)
            const shifted = (wheel.modifiers & Qt.ShiftModifier) && wheel.angleDelta.y !== 0
            if (!across && !shifted) {
                wheel.accepted = false
                return
            }
            const pixels = across ? wheel.pixelDelta.x : wheel.pixelDelta.y
            const degrees = across ? wheel.angleDelta.x : wheel.angleDelta.y
            // A notch of the wheel moves as far as three lines of a list would.
            const step = pixels !== 0 ? pixels : degrees / 120 * Qt.styleHints.wheelScrollLines * 20
            strip.scrollSideways(-step)
            wheel.accepted = true
        }
    }
}
