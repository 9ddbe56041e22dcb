import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvoKanban
import "../Controls/PlainText.js" as PlainText

// The images of a ticket, one at a time: fitted to the area and zoomable up to
// four times, with buttons and the arrow keys to step through them. The ticket
// detail window opens it over itself and lets go of the selection when it closes.
SheetDialog {
    id: viewer

    // The open ticket's AttachmentImageStore.
    property AttachmentImageStore store
    // The AttachmentSelection shown; stepping moves its index.
    property AttachmentSelection selection
    // Magnification on top of fitting the picture into the area.
    property real zoom: 1.0

    // Pictures are decoded no larger than this on their longer side.
    readonly property int maximumPixels: 4096
    readonly property bool hasCurrent: selection !== null && selection.hasCurrent
    // Which part of the image area shows. Without a current attachment nothing
    // loads, and whatever an earlier selection left in the model stays hidden.
    readonly property string status: !hasCurrent ? "waiting"
        : content.hasImage ? "picture"
        : content.error !== "" ? "failed"
        : "waiting"


    // Starts over for the current attachment: the zoom goes back to fitting and
    // the previous load is cancelled, so its result never shows.
    function load() {
        attachmentTasks.cancel()
        zoom = 1.0
        content.loadIn(selection, store, maximumPixels, attachmentTasks)
    }

    // Zoom by a factor, kept between fitting and four times.
    readonly property real maximumZoom: 4.0
    function zoomBy(factor) {
        zoom = Math.min(maximumZoom, Math.max(1.0, zoom * factor))
    }

    // The same load again; the zoom stays.
    function retry() {
        content.loadIn(selection, store, maximumPixels, attachmentTasks)
    }

    title: selection ? selection.title : qsTr("Image unavailable")
    width: 900
    height: 650
    padding: 22


    onAboutToShow: load()
    onSelectionChanged: {
        if (visible)
            load()
    }
    onStoreChanged: {
        if (visible)
            load()
    }
    onClosed: attachmentTasks.cancel()

    Connections {
        target: viewer.selection

        function onIndexChanged() {
            if (viewer.visible)
                viewer.load()
        }
    }

    TaskScope {
        id: attachmentTasks
    }

    // A new one for every viewer.
    AttachmentImageModel {
        id: content
        objectName: "content"
    }

    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            // Selectable, so a file name can be copied; never wider than it needs.
            TextInput {
                objectName: "titleText"
                Layout.fillWidth: true
                Layout.maximumWidth: Math.ceil(implicitWidth)
                text: PlainText.cut(viewer.title)
                readOnly: true
                selectByMouse: true
                clip: true
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: viewer.palette.windowText
                selectionColor: viewer.palette.highlight
                selectedTextColor: viewer.palette.highlightedText
                // No caret in text that can only be selected.
                cursorDelegate: Item {}
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            PlainLabel {
                objectName: "positionLabel"
                plainText: viewer.selection ? viewer.selection.position : ""
                color: Theme.secondaryText
            }
            Button {
                objectName: "closeButton"
                text: qsTr("Close")
                onClicked: viewer.close()
            }
        }

        Rectangle {
            id: imageArea
            objectName: "imageArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 10
            color: Theme.imageBackdrop

            Flickable {
                id: pictureView
                objectName: "pictureView"

                // At zoom 1.0 the whole picture is visible.
                readonly property real fit: picture.implicitWidth > 0 && picture.implicitHeight > 0
                    ? Math.min(width / picture.implicitWidth, height / picture.implicitHeight) : 1
                readonly property bool scrollsHorizontally: exceeds(picture.width, width)
                readonly property bool scrollsVertically: exceeds(picture.height, height)

                // Half a pixel of rounding is no reason to scroll.
                function exceeds(size, available) {
                    return size > available + 0.5
                }

                // The frame is at least as large as the area, the picture centred in it.
                // Resizing keeps the point at the centre of the view where it was, so
                // zooming goes into what the user is looking at.
                function layOut() {
                    const across = contentWidth > 0 ? (contentX + width / 2) / contentWidth : 0.5
                    const down = contentHeight > 0 ? (contentY + height / 2) / contentHeight : 0.5
                    // Read afresh: a handler may run before the bindings above follow.
                    const frameWidth = exceeds(picture.width, width) ? picture.width : width
                    const frameHeight = exceeds(picture.height, height) ? picture.height : height
                    contentWidth = frameWidth
                    contentHeight = frameHeight
                    contentX = Math.max(0, Math.min(frameWidth - width, across * frameWidth - width / 2))
                    contentY = Math.max(0, Math.min(frameHeight - height, down * frameHeight - height / 2))
                }

                anchors.fill: parent
                visible: viewer.status === "picture"
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                onWidthChanged: layOut()
                onHeightChanged: layOut()

                // Ctrl and the wheel zoom; the wheel alone scrolls.
                WheelHandler {
                    acceptedModifiers: Qt.ControlModifier
                    onWheel: event => {
                        if (event.angleDelta.y !== 0)
                            viewer.zoomBy(event.angleDelta.y > 0 ? 1.25 : 0.8)
                    }
                }

                ScrollBar.horizontal: ScrollBar {
                    policy: pictureView.scrollsHorizontally ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    Accessible.name: qsTr("Picture, across")
                }
                ScrollBar.vertical: ScrollBar {
                    policy: pictureView.scrollsVertically ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    Accessible.name: qsTr("Picture, up and down")
                }

                PictureItem {
                    id: picture
                    objectName: "picture"
                    anchors.centerIn: parent
                    width: implicitWidth * pictureView.fit * viewer.zoom
                    height: implicitHeight * pictureView.fit * viewer.zoom
                    image: content.image
                    onWidthChanged: pictureView.layOut()
                    onHeightChanged: pictureView.layOut()
                    Accessible.role: Accessible.Graphic
                    Accessible.name: viewer.title
                }
            }

            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(implicitWidth, imageArea.width - 48)
                visible: viewer.status === "failed"
                spacing: 16

                PlainParagraph {
                    objectName: "errorLabel"
                    Layout.fillWidth: true
                    plainText: content.error
                    horizontalAlignment: Text.AlignHCenter
                }
                Button {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Retry")
                    onClicked: viewer.retry()
                }
            }

            BusyIndicator {
                objectName: "progressIndicator"
                anchors.centerIn: parent
                visible: viewer.status === "waiting"
                running: visible
                Accessible.name: qsTr("Loading image")
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            // Some styles leave icons untinted: the drawing follows the text's
            // colour, dimmed when disabled and light on a dark palette.
            Button {
                id: previousButton
                objectName: "previousButton"
                text: qsTr("Previous")
                icon.name: "go-previous"
                icon.source: "../icons/chevron-left.svg"
                icon.color: previousButton.palette.buttonText
                enabled: viewer.selection ? viewer.selection.canGoPrevious : false
                onClicked: viewer.selection.previous()
            }
            Button {
                id: nextButton
                objectName: "nextButton"
                text: qsTr("Next")
                icon.name: "go-next"
                icon.source: "../icons/chevron-right.svg"
                icon.color: nextButton.palette.buttonText
                enabled: viewer.selection ? viewer.selection.canGoNext : false
                onClicked: viewer.selection.next()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "fitButton"
                text: qsTr("Fit")
                onClicked: viewer.zoom = 1.0
            }
            Slider {
                objectName: "zoomSlider"
                Layout.preferredWidth: 150
                from: 1.0
                to: viewer.maximumZoom
                value: viewer.zoom
                onMoved: viewer.zoom = value
                Accessible.name: qsTr("Image zoom")
            }
            // Monospaced so the digits keep their width while the slider moves.
            PlainLabel {
                objectName: "zoomLabel"
                Layout.preferredWidth: 46
                plainText: Math.round(viewer.zoom * 100) + "%"
                horizontalAlignment: Text.AlignRight
                font.family: "monospace"
                font.pixelSize: 13
            }

            // +, − and 0 zoom in, out and back to fitting, with or without Ctrl.
            Shortcut {
                sequences: ["+", "=", "Ctrl++", "Ctrl+="]
                enabled: viewer.opened
                onActivated: viewer.zoomBy(1.25)
            }
            Shortcut {
                sequences: ["-", "Ctrl+-"]
                enabled: viewer.opened
                onActivated: viewer.zoomBy(0.8)
            }
            Shortcut {
                sequences: ["0", "Ctrl+0"]
                enabled: viewer.opened
                onActivated: viewer.zoom = 1.0
            }

            // Bare arrow keys only: a Shortcut of "Left" does not match with modifiers.
            Shortcut {
                sequence: "Left"
                enabled: viewer.opened && previousButton.enabled
                onActivated: previousButton.clicked()
            }
            Shortcut {
                sequence: "Right"
                enabled: viewer.opened && nextButton.enabled
                onActivated: nextButton.clicked()
            }
        }
    }
}
