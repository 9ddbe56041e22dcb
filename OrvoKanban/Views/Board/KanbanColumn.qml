import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban

// One status column: its header with dot, name and total, and its own
// scrolling list of cards, built lazily, with "Load more" at the end.
// Nothing in it takes the focus: the board keeps the keys (ColumnHeader.qml
// says why).
Rectangle {
    id: column

    required property BoardModel board
    required property string key
    required property string name
    required property string color
    required property var totalCount
    required property int loadedCount
    required property bool hasMore
    required property bool loadingMore
    required property ColumnTicketsModel tickets
    required property ColumnSelection selection
    required property TaskScope scope
    signal cardChosen(var ticketID)

    readonly property color ink: Theme.boardInk

    radius: 12
    // The column colours are fixed; `color` above is the status colour.
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.columnFill
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
    }
    Accessible.role: Accessible.List
    Accessible.name: column.name + ", " + qsTr("%Ln tickets", "", column.totalCount)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnHeader {
            Layout.fillWidth: true
            Layout.margins: 14
            name: column.name
            statusColor: column.color
            totalCount: column.totalCount
            ink: column.ink
        }

        ListView {
            id: cards
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 10
            topMargin: 10
            bottomMargin: 10
            leftMargin: 10
            rightMargin: 10
            model: column.tickets
            reuseItems: true
            // The highlight is the board's own: the list's highlight of its
            // current item would glide after every load, redrawing the window
            // every frame for most of a second.
            highlightFollowsCurrentItem: false
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded; //: Accessible name of a column's scroll bar; %1 is the column's status.
                Accessible.name: qsTr("Cards of %1").arg(column.name) }
            Accessible.role: Accessible.List
            Accessible.name: column.name

            delegate: TicketCard {
                width: cards.width - 20
                highlighted: column.selection.ticketID === ticketID
                moreBelow: column.hasMore && index === cards.count - 1
                onClicked: {
                    column.board.highlightedTicketID = ticketID
                    column.cardChosen(ticketID)
                }
            }

            header: Item {
                width: cards.width - 20
                height: column.loadedCount === 0 ? empty.implicitHeight : 0
                Label {
                    id: empty
                    visible: column.loadedCount === 0
                    width: parent.width
                    text: qsTr("No tickets")
                    horizontalAlignment: Text.AlignHCenter
                    padding: 30
                    color: Qt.rgba(column.ink.r, column.ink.g, column.ink.b, 0.55)
                }
            }

            footer: Item {
                width: cards.width - 20
                height: column.hasMore ? loadMoreButton.implicitHeight + 10 : 0
                visible: column.hasMore
                // Made only for a column that has more: most hold all they have.
                Loader {
                    id: loadMoreButton
                    y: 10
                    width: parent.width
                    active: column.hasMore
                    sourceComponent: Button {
                        id: loadMore
                        enabled: !column.loadingMore
                        padding: 8
                        //: Accessible name of the button at the foot of a column; %1 is the column's status.
                        Accessible.name: qsTr("Load more tickets of %1").arg(column.name)
                        // Takes no focus, as nothing in a column does (see
                        // ColumnHeader.qml): not a stop of Tab, where it would take
                        // the keys out of sight below the cards, and a click
                        // leaves them with the board. The keys reach it as the
                        // last row of the column: Down on the last card loads the
                        // next page.
                        focusPolicy: Qt.NoFocus
                        contentItem: RowLayout {
                            spacing: 6
                            Item { Layout.fillWidth: true }
                            BusyIndicator {
                                visible: column.loadingMore
                                running: visible
                                implicitWidth: 16
                                implicitHeight: 16
                            }
                            PlainLabel {
                                Layout.maximumWidth: loadMore.availableWidth - 22
                                //: The button at the foot of a column: %1 tickets shown of %2 in all.
                                plainText: qsTr("Load more · %1/%2").arg(column.loadedCount.toLocaleString(Qt.locale(), "f", 0)).arg(column.totalCount.toLocaleString(Qt.locale(), "f", 0))
                            }
                            Item { Layout.fillWidth: true }
                        }
                        onClicked: column.board.loadMoreIn(column.key, column.scope)
                    }
                }
            }

            // Bring the highlighted card into view by the least scroll.
            Connections {
                target: column.selection
                function onTicketIDChanged() {
                    const id = column.selection.ticketID
                    if (id === undefined || id === null)
                        return
                    const row = column.tickets.rowOf(id)
                    if (row >= 0)
                        cards.positionViewAtIndex(row, ListView.Contain)
                }
            }
        }
    }
}
