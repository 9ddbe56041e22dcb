import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban

// The "Check for Updates" sheet. It shows an AppUpdateModel and calls its
// operations; the check it starts on opening belongs to the sheet and ends
// with it, while "Check Again" runs on after the sheet closes.
SheetDialog {
    id: sheet

    // The AppUpdateModel.
    property var model

    // Which part of the status area shows, in the order of precedence. A
    // build without a feed checks nothing: its updates come another way.
    readonly property string status: !model ? "idle"
        : !model.hasFeed ? "noFeed"
        : model.checking ? "checking"
        : model.error !== "" ? "failed"
        : model.hasLatest ? "available"
        : model.checked ? "upToDate"
        : "idle"

    // Chosen per palette so the failure reads clearly on either background.

    // The title row is part of the content, so the style's header stays away;
    // the title still names the sheet for assistive technology.
    title: qsTr("Check for Updates")
    width: 520
    padding: 28

    onAboutToShow: {
        if (model && model.hasFeed)
            model.checkIn(sheetTasks)
    }
    onAboutToHide: sheetTasks.cancel()

    TaskScope {
        id: sheetTasks
    }

    contentItem: ColumnLayout {
        spacing: 18

        RowLayout {
            spacing: 8

            Symbol {
                iconName: "software-update-available-symbolic"
                shape: "download"
                tint: sheet.palette.windowText
                implicitWidth: 22
                implicitHeight: 22
                Accessible.ignored: true
            }
            Label {
                objectName: "titleLabel"
                text: qsTr("Check for Updates")
                font.pixelSize: 17
                font.bold: true
            }
        }

        PlainLabel {
            objectName: "installedVersionLabel"
            Layout.fillWidth: true
            plainText: qsTr("Installed version: %1").arg(sheet.model ? sheet.model.currentVersion : "")
            color: Theme.secondaryText
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
            Accessible.ignored: true
        }

        // No feed: said plainly, in the text colour, since nothing is wrong.
        Label {
            objectName: "noFeedLabel"
            visible: sheet.status === "noFeed"
            Layout.fillWidth: true
            text: sheet.model && sheet.model.packaged
                ? qsTr("Orvo Kanban is updated by your system's package manager, with the rest of your software.")
                : qsTr("This build of Orvo Kanban does not check for updates.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        // Checking
        RowLayout {
            objectName: "checkingRow"
            visible: sheet.status === "checking"
            spacing: 8

            BusyIndicator {
                objectName: "progressIndicator"
                running: sheet.status === "checking"
                implicitWidth: 18
                implicitHeight: 18
                padding: 0
                Accessible.name: qsTr("Checking for updates")
            }
            Label {
                text: qsTr("Checking for updates…")
            }
        }

        // Failed
        RowLayout {
            objectName: "failureRow"
            visible: sheet.status === "failed"
            Layout.fillWidth: true
            spacing: 8

            Symbol {
                objectName: "warningSymbol"
                Layout.alignment: Qt.AlignTop
                iconName: "dialog-warning-symbolic"
                shape: "warning"
                tint: Theme.error
                Accessible.name: qsTr("Warning")
            }
            PlainParagraph {
                objectName: "errorLabel"
                Layout.fillWidth: true
                plainText: sheet.model ? sheet.model.error : ""
                color: Theme.error
            }
        }

        // Update available: three rows
        PlainParagraph {
            objectName: "availableLabel"
            visible: sheet.status === "available"
            Layout.fillWidth: true
            plainText: qsTr("Orvo Kanban %1 is available.").arg(sheet.model ? sheet.model.latestVersion : "")
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Label {
            objectName: "instructionsLabel"
            visible: sheet.status === "available"
            Layout.fillWidth: true
            // The package manager owns an installed package's files: it installs the update.
            text: sheet.model && sheet.model.packaged
                ? qsTr("Update it with your system's package manager, as you update your other software. Your saved connection and cache stay on this computer.")
                : qsTr("Download the new app, unzip it, and replace your installed copy. Your saved connection and cache stay on this computer.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
        PlainParagraph {
            objectName: "requirementLabel"
            visible: sheet.status === "available"
            Layout.fillWidth: true
            plainText: sheet.model ? sheet.model.latestRequirement : ""
            font.pixelSize: 10
            color: Theme.secondaryText
        }

        // Up to date
        RowLayout {
            objectName: "upToDateRow"
            visible: sheet.status === "upToDate"
            spacing: 8

            Symbol {
                iconName: "emblem-ok-symbolic"
                shape: "check"
                tint: Theme.success
                Accessible.ignored: true
            }
            Label {
                text: qsTr("You're up to date.")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                objectName: "checkAgainButton"
                Layout.alignment: Qt.AlignVCenter
                text: qsTr("Check Again")
                visible: sheet.model ? sheet.model.hasFeed : false
                enabled: sheet.model ? !sheet.model.checking : false
                // No scope: this check runs on after the sheet closes.
                onClicked: sheet.model.checkIn(null)
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "downloadButton"
                Layout.alignment: Qt.AlignVCenter
                visible: sheet.model ? sheet.model.hasLatest && !sheet.model.packaged : false
                text: qsTr("Download Update")
                highlighted: true
                // Filled with the accent colour: the one prominent action of the sheet.
                // Darkened a little so its text keeps its contrast on the style's lighter gradient.
                palette.button: Qt.darker(sheet.palette.highlight, 1.2)
                palette.buttonText: sheet.palette.highlightedText
                onClicked: sheet.model.openDownload()
            }
            Button {
                objectName: "closeButton"
                Layout.alignment: Qt.AlignVCenter
                text: qsTr("Close")
                onClicked: sheet.close()
            }
        }
    }
}
