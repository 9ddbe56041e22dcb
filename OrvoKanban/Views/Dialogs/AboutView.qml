import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban

// Help → About: the name, version, what it is and its licence.
SheetDialog {
    id: aboutSheet

    // The running version, as the update check knows it.
    property string version

    title: qsTr("About Orvo Kanban")
    width: 420
    padding: 28

    onAboutToShow: aboutClose.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 10

        Image {
            Layout.alignment: Qt.AlignHCenter
            source: "qrc:/OrvoKanban/about/app-icon.svg"
            sourceSize: Qt.size(64, 64)
            // Out of Qt's pixmap cache, which outlives every window (see Icon).
            cache: false
            Accessible.ignored: true
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Orvo Kanban")
            font.pixelSize: 22
            font.bold: true
            Accessible.role: Accessible.Heading
        }
        PlainLabel {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            plainText: qsTr("Version %1").arg(aboutSheet.version)
            color: Theme.secondaryText
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: qsTr("A read-only Kanban board for the Orvo project-management service.")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        Label {
            Layout.fillWidth: true
            text: qsTr("MIT License · © 2026 The Orvo Kanban developers")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 10
            color: Theme.secondaryText
        }
        Button {
            id: aboutClose
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 8
            text: qsTr("Close")
            onClicked: aboutSheet.close()
        }
    }
}
