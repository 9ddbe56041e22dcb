import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import OrvoKanban

// The keyboard shortcuts of the board and the ticket detail, for reading only.
SheetDialog {
    id: dialog

    // Keys as the user reads them, and what they do, from the table of
    // commands; the keys identify the rows.
    property var shortcuts: BoardKeyCommand.helpRows()


    //: The Control key's name on the key caps of the shortcuts help, as the keyboard prints it.
    readonly property string controlKey: qsTr("Ctrl")

    title: qsTr("Keyboard shortcuts")
    width: 620
    // A window of the smallest size still shows every row: the list scrolls.
    height: parent ? Math.min(implicitHeight, parent.height - 24) : implicitHeight
    padding: 28


    onAboutToShow: closeButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                iconName: "input-keyboard-symbolic"
                tint: dialog.palette.windowText
                drawing: "<rect x='1.8' y='5.8' width='20.4' height='12.4' rx='2.4' fill='none' stroke='#000' stroke-width='1.6'/>"
                            + "<path d='M5 9h2v2H5zm3.5 0h2v2h-2zm3.5 0h2v2h-2zm3.5 0h2v2h-2zM5 12.5h2v2H5zm12 0h2v2h-2zm-8.5.2h7v1.6h-7z'/>"
                         + "<path d='M19 9h.5v2H19z'/>"
            }
            Label {
                text: qsTr("Keyboard shortcuts")
                font.pixelSize: 17
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                id: closeButton
                objectName: "closeButton"
                text: qsTr("Close")
                Accessible.name: text
                onClicked: dialog.reject()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.hairline
        }

        Flickable {
            id: rows
            objectName: "shortcutRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: grid.implicitHeight
            Layout.minimumHeight: 60
            contentWidth: width
            contentHeight: grid.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                Accessible.name: qsTr("Keyboard shortcuts")
            }

            // The key column takes the width of its widest cap, so every description
            // starts at the same place.
            GridLayout {
                id: grid
                objectName: "shortcutGrid"
                width: rows.width
                columns: 2
                columnSpacing: 24
                rowSpacing: 16

                Repeater {
                    objectName: "keyCaps"
                    model: dialog.shortcuts
                    delegate: KeyCap {
                        required property int index
                        required property var modelData

                        Layout.row: index
                        Layout.column: 0
                        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
                        text: modelData.shown || modelData.keys.replace("Ctrl", dialog.controlKey) // untranslated: the key named in the caps
                    }
                }
                Repeater {
                    objectName: "descriptions"
                    model: dialog.shortcuts
                    delegate: PlainParagraph {
                        required property int index
                        required property var modelData

                        Layout.row: index
                        Layout.column: 1
                        Layout.fillWidth: true
                        plainText: modelData.description
                        wrapMode: Text.WordWrap
                        Accessible.name: text
                    }
                }
            }
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Shortcuts are paused while you type. In task details, J / K opens the next / previous card; Esc returns to the board. The selected card has a blue outline.")
            wrapMode: Text.WordWrap
            font.pixelSize: 10
            color: Theme.secondaryText
            Accessible.name: text
        }
    }
}
