import QtQuick
import QtQuick.Controls

// Five texts the user reads that no translator sees.
Item {
    property string name
    property var rows: [
        { keys: "Enter", description: "Open it" }
    ]
    Label { text: "Plain" }
    ScrollBar { Accessible.name: "Cards of " + parent.name }
    TextField {
        placeholderText: parent.name === "" ? qsTr("Hello") : "Search here"
        ToolTip.text: "Tip text"
    }
}
