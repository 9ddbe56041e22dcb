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
    interactive: false // the columns scroll their cards; sideways is the scroll bar's
    ScrollBar.horizontal: ScrollBar { policy: ScrollBar.AsNeeded }
    Accessible.role: Accessible.Pane
    Accessible.name: "Board"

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

    Connections {
        target: strip.boardModel
        function onHighlightedColumnKeyChanged() {
            const key = strip.boardModel.highlightedColumnKey
            if (key === "")
                return
            for (let i = 0; i < strip.count; ++i) {
                if (strip.itemAtIndex(i) && strip.itemAtIndex(i).key === key) {
                    strip.positionViewAtIndex(i, ListView.Center)
                    return
                }
            }
        }
    }
}
