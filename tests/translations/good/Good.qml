import QtQuick
import QtQuick.Controls

// Every text the user reads is marked; what is not a text stays a literal.
Item {
    property string name
    property var rows: [
        { keys: "Ctrl R", description: qsTr("Hello") }
    ]
    Label {
        objectName: "greeting"
        text: qsTr("Hello")
    }
    Label { text: "Q" } // untranslated: a key cap
    ComboBox {
        textRole: "text"
        Accessible.name: qsTr("Cards of %1").arg(parent.name)
    }
    Label {
        text: qsTr("%1 of %2").arg((3).toLocaleString(Qt.locale(), "f", 0)).arg(5)
        font.family: "monospace"
    }
}
