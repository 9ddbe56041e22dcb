import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban

// The band under the top bar: the backlog's name and total, and the filters.
// The filters are always whole: the name takes what they leave and elides,
// and the two groups stack once the name would have less than a short one's
// room beside them.
Rectangle {
    id: header

    // The board model. Any object with its properties will do (the header's
    // component test gives it a stand-in): the header reads backlogName,
    // hasBacklog, backlogID, total, currentMemberID, members, and reads and
    // writes hideDone, assignee and search; it calls toggleMyTickets().
    required property QtObject model
    readonly property bool compact: width - 40 < filters.implicitWidth + 20 + titleRow.shortestWidth
    readonly property bool mine: model.currentMemberID !== undefined && model.currentMemberID !== null
        && model.assignee !== undefined && model.assignee !== null && model.assignee === model.currentMemberID

    // Esc in an empty search field: the keys go back to the board.
    signal searchDismissed()

    // Ctrl+F and "/": the search field takes the keys, its text selected.
    function focusSearch() {
        search.forceActiveFocus(Qt.ShortcutFocusReason)
        search.selectAll()
    }

    color: Qt.rgba(1, 1, 1, 0.09)
    implicitHeight: layout.implicitHeight + 36

    GridLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 18
        anchors.bottomMargin: 18
        columns: header.compact ? 1 : 2
        columnSpacing: 20
        rowSpacing: 16

        RowLayout {
            id: titleRow
            // The chip, the count and a name of a dozen letters.
            readonly property real shortestWidth: boardChip.implicitWidth + count.implicitWidth + 2 * spacing + 180
            spacing: 14
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            PlainLabel {
                objectName: "backlogName"
                plainText: header.model.hasBacklog ? header.model.backlogName : qsTr("My board")
                font.pixelSize: 22
                font.bold: true
                color: "white"
                Layout.fillWidth: true
                Layout.minimumWidth: 40
                // Layouts give whole pixels: a name 120.5 wide given 120 would elide.
                Layout.preferredWidth: Math.ceil(implicitWidth)
                Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), 520)
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                id: boardChip
                text: qsTr("Board")
                Layout.minimumWidth: implicitWidth
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: "white"
                leftPadding: 12
                rightPadding: 12
                topPadding: 7
                bottomPadding: 7
                background: Rectangle { radius: 6; color: Qt.rgba(1, 1, 1, 0.18) }
            }
            PlainLabel {
                id: count
                plainText: qsTr("%Ln tickets", "", header.model.total)
                Layout.minimumWidth: implicitWidth
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.8)
            }
            Item { Layout.fillWidth: true; visible: !header.compact }
        }

        RowLayout {
            id: filters
            spacing: 12
            Layout.minimumWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)

            CheckBox {
                id: hideDone
                text: qsTr("Hide done")
                checked: header.model.hideDone
                onToggled: header.model.hideDone = checked
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                Keys.onReturnPressed: { toggle(); toggled() }
                Keys.onEnterPressed: { toggle(); toggled() }
                FocusRing { control: hideDone }
                palette.windowText: "white"
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Hide the Done column and its tickets")
                ToolTip.delay: 600
                contentItem: PlainLabel {
                    plainText: hideDone.text
                    color: "white"
                    leftPadding: hideDone.indicator.width + hideDone.spacing
                    verticalAlignment: Text.AlignVCenter
                }
            }

            AbstractButton {
                id: myTickets
                enabled: header.model.currentMemberID !== undefined && header.model.currentMemberID !== null
                opacity: enabled ? 1 : 0.5
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { control: myTickets }
                Accessible.role: Accessible.CheckBox
                Accessible.name: qsTr("My tickets")
                Accessible.checkable: true
                Accessible.checked: header.mine
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Press Q to toggle tickets assigned to you. Typing in a text field does not trigger this shortcut.")
                ToolTip.delay: 600
                leftPadding: 12
                rightPadding: 12
                topPadding: 8
                bottomPadding: 8
                readonly property color ink: header.mine ? Theme.boardStart : "white"
                background: Rectangle {
                    radius: 6
                    color: header.mine ? "white" : Qt.rgba(1, 1, 1, 0.13)
                }
                contentItem: RowLayout {
                    spacing: 8
                    Icon {
                        source: header.mine ? "../icons/person-active.svg" : "../icons/person.svg"
                        sourceSize: Qt.size(14, 14)
                    }
                    Label { text: qsTr("My tickets"); color: myTickets.ink }
                    Label {
                        text: "Q"
                        font.pixelSize: 10
                        font.bold: true
                        font.family: "monospace"
                        color: myTickets.ink
                        padding: 4
                        background: Rectangle { radius: 3; color: Qt.rgba(0, 0, 0, 0.08) }
                    }
                }
                onClicked: header.model.toggleMyTickets()
            }

            BarComboBox {
                id: assignee
                implicitWidth: 180
                Accessible.name: qsTr("Assignee")
                textRole: "text"
                valueRole: "value"
                model: header.model.members
                currentIndex: {
                    // The members come with the backlog: placed again whenever it changes.
                    header.model.backlogID
                    return header.model.members.rowOf(header.model.assignee)
                }
                onActivated: index => header.model.assignee = header.model.members.valueAt(index)
            }

            TextField {
                id: search
                implicitWidth: 240
                placeholderText: qsTr("Ticket ID, key or title…")
                Accessible.name: qsTr("Search by ticket ID, key or title")
                text: header.model.search
                onTextEdited: header.model.search = text
                selectByMouse: true
                // Esc clears the search; on an empty one it leaves the field.
                Keys.onEscapePressed: {
                    if (text !== "") {
                        clear()
                        header.model.search = ""
                    } else {
                        header.searchDismissed()
                    }
                }
                FocusRing { control: search; shown: search.activeFocus }
            }
        }
    }
}
