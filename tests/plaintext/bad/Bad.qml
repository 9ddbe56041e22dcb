import QtQuick
import QtQuick.Controls

// Each of these shows a text of the service as markup.
Item {
    property var ticket
    Label { text: ticket.title }
    Text {
        text: "Key: " + ticket.key
    }
    TextEdit { text: ticket.description }
    Label { text: ticket.done ? "Done" : ticket.status }
    Button { text: ticket.title }
    Rectangle { ToolTip.text: ticket.assignee }
    ComboBox { model: ticket.members }
}
