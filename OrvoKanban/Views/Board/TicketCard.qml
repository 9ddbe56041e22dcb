import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban

// One card of a column: priority bar and word, issue key, title, due date,
// comment count and the assignee's initials; a mark when the last refresh
// found the card new, moved or changed. An overdue date is red; a card
// unchanged for longer than the user's setting is drawn quieter.
AbstractButton {
    id: card

    required property var ticketID
    required property string issueKey
    required property string title
    required property string priority
    required property string assigneeName
    required property string dueDate
    required property var commentCount
    required property string changeMark
    // The model reads the dates once, against its clock (TicketDays).
    required property int dueState
    required property int daysUnchanged
    required property int index
    property bool highlighted: false
    // The last card loaded of a column that has more: Down loads them.
    property bool moreBelow: false

    readonly property string markDescription: BoardStyle.markDescription(changeMark)
    readonly property bool overdue: dueState === TicketDays.Overdue
    // Days without a change after which the card is drawn quieter; 0 never.
    property int staleAfterDays: AppPreferences.staleAfterDays
    readonly property bool stale: staleAfterDays > 0 && daysUnchanged > staleAfterDays
    //: Tool tip and accessible description of a card unchanged for long; %Ln is the number of days.
    readonly property string staleText: stale ? qsTr("No change for %Ln days", "", daysUnchanged) : ""
    // What the card says of its due date: the service's text, unless it is near or past.
    readonly property string dueText: {
        switch (dueState) {
        //: A card's due date that has passed; %1 is the date as the service sent it.
        case TicketDays.Overdue: return qsTr("overdue · %1").arg(dueDate)
        //: A card's due date, shown in place of the date.
        case TicketDays.Today: return qsTr("due today")
        //: A card's due date, shown in place of the date.
        case TicketDays.Tomorrow: return qsTr("due tomorrow")
        //: A card's due date, shown in place of the date; %Ln is the number of days.
        case TicketDays.InTwoDays: return qsTr("due in %Ln days", "", 2)
        default: return dueDate
        }
    }
    readonly property string dueSpoken: {
        switch (dueState) {
        //: Accessible name of a card's passed due date; %1 is the date.
        case TicketDays.Overdue: return qsTr("Due %1, overdue").arg(dueDate)
        case TicketDays.Today:
        case TicketDays.Tomorrow:
        //: Accessible name of a near due date: %1 says when ("due tomorrow"), %2 is the date.
        case TicketDays.InTwoDays: return qsTr("%1, %2").arg(dueText).arg(dueDate)
        //: Accessible name of a card's due date; %1 is the date.
        default: return qsTr("Due %1").arg(dueDate)
        }
    }
    readonly property color ink: Theme.boardInk
    readonly property color faint: Theme.boardFaintInk

    implicitWidth: 280
    padding: 12
    hoverEnabled: true
    focusPolicy: Qt.NoFocus

    Accessible.role: Accessible.Button
    Accessible.name: issueKey + " " + title
    Accessible.selected: highlighted
    Accessible.description: [markDescription, staleText,
        //: Accessible description of the last card of a column that has more tickets to load.
        moreBelow ? qsTr("More tickets below: Down loads them") : ""].filter(part => part !== "").join(". ")

    // The ring of a highlighted or hovered card is the border itself: a
    // second, see-through rectangle on every card was a node of its own for
    // the renderer to draw, ring or no ring.
    readonly property bool ringed: card.highlighted || card.hovered
    background: Rectangle {
        radius: 8
        color: card.highlighted ? Theme.cardHighlight : card.stale ? Theme.quietCardFill : Theme.cardFill
        border.width: card.ringed ? 2 : 0.5
        border.color: card.ringed ? Theme.cardRing : Theme.cardBorder
    }

    // Made only while the pointer is over a quiet card: a tool tip a card
    // would cost every delegate of a large board.
    Loader {
        active: card.stale && card.hovered && !avatarHover.hovered
        sourceComponent: PlainToolTip {
            objectName: "staleToolTip"
            parent: card
            plainText: card.staleText
            delay: 500
            // Set once made, so that it still waits for its delay.
            Component.onCompleted: visible = true
        }
    }

    contentItem: ColumnLayout {
        id: content
        spacing: 10

        RowLayout {
            spacing: 6
            Layout.fillWidth: true
            Rectangle {
                implicitWidth: 40
                implicitHeight: 8
                radius: 4
                color: BoardStyle.priorityColor(card.priority)
                opacity: card.stale ? 0.45 : 1
            }
            // The priority and the key shrink, down to nothing, where both
            // are long: a label a row does not fill would keep its width and
            // run past the card.
            PlainLabel {
                // Room for any of the usual priorities; a longer one elides.
                Layout.fillWidth: true
                Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), 96)
                plainText: BoardStyle.priorityTitle(card.priority)
                font.pixelSize: 10
                font.weight: Font.Medium
                color: card.faint
            }
            // Made only on a card that has a mark: most cards have none, and
            // every item of a card is made again for each card shown.
            Loader {
                visible: card.changeMark !== ""
                active: visible
                sourceComponent: Rectangle {
                    objectName: "changeMark"
                    implicitWidth: markLabel.implicitWidth + 12
                    implicitHeight: markLabel.implicitHeight + 4
                    radius: height / 2
                    color: Theme.avatarFill
                    Accessible.role: Accessible.StaticText
                    Accessible.name: BoardStyle.markTitle(card.changeMark)
                    Accessible.description: card.markDescription
                    PlainLabel {
                        id: markLabel
                        anchors.centerIn: parent
                        plainText: BoardStyle.markTitle(card.changeMark)
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                        color: Theme.avatarInk
                        Accessible.ignored: true
                    }
                }
            }
            Item { Layout.fillWidth: true }
            PlainLabel {
                Layout.fillWidth: true
                Layout.maximumWidth: Math.min(Math.ceil(implicitWidth), 120)
                plainText: card.issueKey
                font.pixelSize: 10
                font.family: "monospace"
                color: card.faint
            }
        }

        PlainParagraph {
            Layout.fillWidth: true
            plainText: card.title
            font.pixelSize: 13
            color: card.stale ? Theme.quietCardInk : card.ink
            maximumLineCount: 5
        }

        RowLayout {
            spacing: 10
            Layout.fillWidth: true
            // The due date is the service's text: it elides before the avatar.
            RowLayout {
                visible: card.dueDate !== ""
                spacing: 4
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                Icon { source: "../icons/clock.svg"; sourceSize: Qt.size(11, 11) }
                PlainLabel {
                    objectName: "dueDate"
                    Layout.fillWidth: true
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    plainText: card.dueText
                    font.pixelSize: 10
                    font.weight: card.overdue ? Font.DemiBold : Font.Normal
                    color: card.overdue ? Theme.overdueInk : card.faint
                    Accessible.name: card.dueSpoken
                }
            }
            RowLayout {
                visible: card.commentCount !== undefined && card.commentCount !== null && card.commentCount >= 1
                spacing: 4
                Icon { source: "../icons/comment.svg"; sourceSize: Qt.size(12, 12) }
                PlainLabel {
                    plainText: card.commentCount === undefined || card.commentCount === null ? "" : card.commentCount
                    font.pixelSize: 11
                    color: card.faint
                    //: Accessible name of a card's count of comments.
                    Accessible.name: qsTr("%Ln comments", "", card.commentCount || 0)
                }
            }
            Item { Layout.fillWidth: true }
            Rectangle {
                implicitWidth: 26
                implicitHeight: 26
                radius: 13
                color: Theme.avatarFill
                Accessible.role: Accessible.StaticText
                Accessible.name: card.assigneeName
                PlainLabel {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 2)
                    plainText: BoardStyle.initials(card.assigneeName)
                    font.pixelSize: 9
                    font.bold: true
                    color: Theme.avatarInk
                }
                HoverHandler { id: avatarHover }
                // A tool tip is a pop-up with items of its own: made while the
                // pointer is on the avatar, not for every card.
                Loader {
                    anchors.fill: parent
                    active: avatarHover.hovered && card.assigneeName !== ""
                    sourceComponent: PlainToolTip {
                        plainText: card.assigneeName
                        delay: 500
                        // Set once made, so that it still waits for its delay.
                        Component.onCompleted: visible = true
                    }
                }
            }
        }
    }
}
