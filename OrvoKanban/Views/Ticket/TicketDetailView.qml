import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import OrvoKanban

// One ticket in the detail window: key, title and facts at once from the
// board's record, then the rendered description and comments, and below them
// how current the copy is. Built anew for every ticket the window shows.
Item {
    id: view

    required property TicketDetailContext context
    property int autoReloadSeconds: 0
    // The selection the image viewer shows, or null.
    property var selectedImage: null
    readonly property TicketDetailModel content: context.content

    signal navigate(int direction)
    signal dismiss()

    // What a screen reader says as the window opens and at every step with J
    // and K: the view takes the window's focus each time it is made.
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: view.context.issueKey + " " + view.context.title
    Accessible.description: [view.context.statusName, BoardStyle.markDescription(view.context.changeMark)]
        .filter(part => part !== "").join(". ")

    TaskScope { id: loading }
    TaskScope { id: reloading }
    TaskScope { id: actions }

    onAutoReloadSecondsChanged: restartAutoReload()
    function restartAutoReload() {
        reloading.cancel()
        view.context.autoReloadIn(view.autoReloadSeconds, reloading)
    }
    Component.onCompleted: {
        view.context.loadIn(loading)
        restartAutoReload()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 28
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            PlainLabel {
                objectName: "issueKey"
                plainText: view.context.issueKey
                font.family: "monospace"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Theme.secondaryText
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "openInOrvo"
                visible: view.context.websiteURL.toString() !== ""
                text: qsTr("Open in Orvo")
                icon.name: "external-link-symbolic"
                icon.source: "../icons/open-external.svg"
                icon.color: palette.buttonText
                // Room between the icon, the text and the frame.
                leftPadding: 12
                rightPadding: 14
                spacing: 8
                onClicked: Qt.openUrlExternally(view.context.websiteURL)
            }
            Button {
                objectName: "closeButton"
                text: qsTr("Close")
                onClicked: view.dismiss()
            }
        }

        SelectableText {
            objectName: "ticketTitle"
            Layout.fillWidth: true
            plainText: view.context.title
            font.pixelSize: 17
            font.bold: true
            color: palette.windowText
            selectionColor: palette.highlight
            selectedTextColor: palette.highlightedText
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        // Each fact elides when the three would not fit the window's width.
        RowLayout {
            Layout.fillWidth: true
            spacing: 24
            RowLayout {
                spacing: 6
                Symbol { iconName: "avatar-default-symbolic"; shape: "person"; tint: Theme.secondaryText; Accessible.ignored: true }
                PlainLabel { objectName: "assignee"; plainText: view.context.assigneeName; color: Theme.secondaryText; Layout.maximumWidth: Math.ceil(implicitWidth) }
            }
            PlainLabel { objectName: "priority"; plainText: BoardStyle.priorityTitle(view.context.priority); color: Theme.secondaryText; Layout.maximumWidth: Math.ceil(implicitWidth) }
            PlainLabel { objectName: "status"; plainText: view.context.statusName; color: Theme.secondaryText; Layout.maximumWidth: Math.ceil(implicitWidth) }
            Item { Layout.fillWidth: true }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
            Accessible.ignored: true
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            // The page's surface while the ticket comes, so that stepping with
            // J and K shows no flash of the window's colour between tickets.
            Rectangle {
                anchors.fill: parent
                visible: view.content.hasTicket || view.content.error === ""
                color: Theme.pageBackground
            }

            // The web view exists only once there is a ticket to render; its
            // module, and with it the web engine, loads with the first one.
            Loader {
                id: previewLoader
                anchors.fill: parent
                active: view.content.hasTicket
                source: "TicketPreview.qml"
                onLoaded: {
                    item.tasks = actions
                    item.detailView = view
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                visible: !view.content.hasTicket && view.content.error === ""
                spacing: 10
                BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: parent.visible }
                Label { Layout.alignment: Qt.AlignHCenter; text: qsTr("Loading ticket…"); color: Theme.secondaryText }
            }
        }

        // How current the copy is, in one row in the body size: the error and
        // its Retry together, then the freshness, the cache on the far side.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                visible: view.content.error !== ""
                spacing: 12
                Symbol {
                    iconName: "dialog-warning-symbolic"
                    shape: "warning"
                    tint: Theme.error
                    Accessible.ignored: true
                }
                // As wide as its text while there is room, wrapping when there is
                // not; the row alone decides (a width bound to the row's own
                // made the layouts chase each other without settling). Whole
                // pixels up: the layout rounds down, and a hair less wraps.
                PlainParagraph {
                    objectName: "detailError"
                    Layout.fillWidth: true
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    plainText: view.content.error
                    color: Theme.error
                    Accessible.role: Accessible.AlertMessage
                }
                Button {
                    id: retryButton
                    objectName: "retryButton"
                    text: qsTr("Retry")
                    onClicked: view.context.refreshIn(actions)
                }
                Item { Layout.fillWidth: true }
            }
            PlainParagraph {
                objectName: "cacheMessage"
                visible: view.content.cacheMessage !== ""
                Layout.fillWidth: true
                plainText: view.content.cacheMessage
                color: Theme.caution
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                BusyIndicator {
                    visible: view.content.checking
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                    padding: 0
                }
                PlainLabel {
                    objectName: "freshness"
                    // Under an error the copy shown is not up to date, and with
                    // nothing saved there is no copy to speak of.
                    visible: view.content.checking || view.content.showingCached || view.content.error === ""
                    //: The ticket window's state, at its foot: asking the service for a newer ticket.
                    plainText: view.content.checking ? qsTr("Checking for updates…")
                        //: The ticket window's state, at its foot: the ticket shown is the copy saved on this computer.
                        : view.content.showingCached ? qsTr("Saved copy · offline")
                        //: The ticket window's state, at its foot: the ticket is as the service has it.
                        : qsTr("Up to date")
                    // The offline copy stands out from the usual "Up to date".
                    color: !view.content.checking && view.content.showingCached ? Theme.caution : Theme.secondaryText
                    font.weight: !view.content.checking && view.content.showingCached ? Font.DemiBold : Font.Normal
                }
                Item { Layout.fillWidth: true }
                Symbol {
                    iconName: "drive-harddisk-symbolic"
                    shape: "drive"
                    tint: Theme.secondaryText
                    implicitWidth: 12
                    implicitHeight: 12
                    Accessible.ignored: true
                }
                Label { text: qsTr("SQLite cache"); color: Theme.secondaryText; font.pixelSize: 10 }
            }
        }
    }

    AttachmentViewer {
        id: viewer
        objectName: "attachmentViewer"
        anchors.centerIn: parent
        // A popup of a plain window takes no palette from it: handed over here.
        palette: view.palette
        store: view.context.imageStore
        selection: view.selectedImage
        onClosed: view.selectedImage = null
    }
    onSelectedImageChanged: {
        if (view.selectedImage)
            viewer.open()
    }

    BoardKeyboardShortcut {
        window: view.Window.window
        detailOnly: true
        hasModal: viewer.opened
        // Esc comes here too, so that a selected title or a focused button
        // cannot keep the window open; the viewer takes its own Esc first.
        onCommand: (command, direction) => {
            switch (command) {
            case BoardKeyCommand.MoveDown:
            case BoardKeyCommand.MoveUp:
                view.navigate(direction)
                break
            case BoardKeyCommand.Close:
                view.dismiss()
                break
            }
        }
    }
}
