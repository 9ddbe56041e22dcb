import QtQuick
import QtQuick.Controls

// Texts the check lets through.
Item {
    property var ticket
    Label { text: "Fixed"; color: "white" }
    Label { text: ticket.done ? "Done" : qsTr("Open") }
    Label { text: ticket.title; textFormat: Text.PlainText }
    PlainLabel { plainText: ticket.key }
    Button { text: ticket.title; contentItem: PlainLabel { plainText: parent.text } }
    PlainComboBox { model: ticket.members }
    // A menu titled from the table of commands.
    Menu { title: BoardKeyCommand.title(BoardKeyCommand.HelpMenu) }
    Label {
        text: "A long fixed text "
              + "on two lines"
    }
}
