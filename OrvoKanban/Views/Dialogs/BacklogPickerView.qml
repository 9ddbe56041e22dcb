import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import OrvoKanban

// The backlogs of the directory, starred ones first, filtered by a search; a
// star toggles a bookmark, a row switches the board to that backlog.
SheetDialog {
    id: dialog

    property var model
    readonly property var directory: model ? model.backlogDirectory : null
    readonly property bool loading: directory ? directory.loading : false
    readonly property string loadError: directory ? directory.error : ""

    // The current row's ring: the highlight, pushed away from the list's fill
    // so that it keeps 3:1 against it in either palette.

    function choose(backlogID) {
        close()
        if (model)
            model.selectBacklogIn(backlogID, boardScope)
    }

    // Return in the search field: the list's current row, which is the first
    // match unless the arrows moved it.
    function chooseFromSearch() {
        list.forceLayout() // the rows of the last keystroke
        const row = list.currentIndex >= 0 ? list.currentItem : null
        if (row)
            choose(row.backlogID)
    }
    // The first row is current whenever the list has rows and none is.
    function keepARowCurrent() {
        if (backlogs.count === 0)
            list.currentIndex = -1
        else if (list.currentIndex < 0 || list.currentIndex >= backlogs.count)
            list.currentIndex = 0
    }

    function reload() {
        if (model)
            model.loadBacklogsIn(loadScope)
    }

    title: qsTr("Backlogs")
    width: 620
    height: 520
    padding: 24


    onAboutToShow: {
        searchField.clear()
        searchField.forceActiveFocus()
        list.currentIndex = -1
        keepARowCurrent()
        list.positionViewAtBeginning()
        reload()
    }
    // The list's load belongs to this opening only.
    onAboutToHide: loadScope.cancel()

    TaskScope {
        id: loadScope
    }
    // The board switch runs on after the dialog has closed.
    TaskScope {
        id: boardScope
    }

    BacklogListModel {
        id: backlogs
        directory: dialog.directory
        query: searchField.text
        // As the user types, the first match becomes current.
        onQueryChanged: {
            list.currentIndex = -1
            dialog.keepARowCurrent()
        }
        onCountChanged: dialog.keepARowCurrent()
    }


    contentItem: ColumnLayout {
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Label {
                text: qsTr("Backlogs")
                font.pixelSize: 17
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Item {
                Layout.fillWidth: true
            }
            BusyIndicator {
                objectName: "loadingIndicator"
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                padding: 0
                visible: dialog.loading
                running: visible
                Accessible.name: qsTr("Loading backlogs")
            }
            Button {
                objectName: "reloadButton"
                text: qsTr("Reload")
                enabled: !dialog.loading
                Accessible.name: text
                onClicked: dialog.reload()
            }
            Button {
                objectName: "closeButton"
                text: qsTr("Close")
                Accessible.name: text
                onClicked: dialog.reject()
            }
        }

        TextField {
            id: searchField
            objectName: "searchField"
            Layout.fillWidth: true
            placeholderText: qsTr("Search by name, project or backlog ID…")
            leftPadding: 30
            selectByMouse: true
            inputMethodHints: Qt.ImhNoPredictiveText
            Keys.onReturnPressed: dialog.chooseFromSearch()
            Keys.onEnterPressed: dialog.chooseFromSearch()
            // Down goes on into the list, to its current row or its first.
            Keys.onDownPressed: {
                if (backlogs.count > 0)
                    list.forceActiveFocus(Qt.TabFocusReason)
            }
            Accessible.name: qsTr("Search backlogs")
            Accessible.role: Accessible.EditableText

            background: Rectangle {
                implicitHeight: 30
                radius: 7
                color: dialog.palette.base
                border.color: searchField.activeFocus ? dialog.palette.highlight : Theme.hairline
                border.width: searchField.activeFocus ? 2 : 1

                Symbol {
                    x: 9
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 15
                    iconName: "system-search-symbolic"
                    tint: Theme.secondaryText
                    drawing: "<circle cx='10' cy='10' r='6.5' fill='none' stroke='#000' stroke-width='2.4'/>"
                             + "<path d='M15 15l6 6' stroke='#000' stroke-width='2.6' stroke-linecap='round'/>"
                }
            }
        }

        TextEdit {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: dialog.loadError !== ""
            text: dialog.loadError
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font: dialog.font
            color: Theme.error
            selectionColor: dialog.palette.highlight
            selectedTextColor: dialog.palette.highlightedText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: 8
            color: Theme.groupFill
            border.color: Theme.hairline

            ListView {
                id: list
                objectName: "backlogList"
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                model: backlogs
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { Accessible.name: qsTr("Backlogs") }
                // One stop of Tab, as a desktop list is: the arrows walk its rows,
                // Return or Space chooses one; the next Tab reaches that row's star.
                activeFocusOnTab: true
                keyNavigationEnabled: true
                currentIndex: -1
                onActiveFocusChanged: {
                    if (activeFocus && count > 0 && (currentIndex < 0 || currentIndex >= count))
                        currentIndex = 0
                }
                Keys.onReturnPressed: chooseCurrent()
                Keys.onEnterPressed: chooseCurrent()
                Keys.onSpacePressed: chooseCurrent()
                // Up from the first row goes back to the search.
                Keys.onUpPressed: event => {
                    if (currentIndex <= 0)
                        searchField.forceActiveFocus(Qt.BacktabFocusReason)
                    else
                        event.accepted = false
                }
                function chooseCurrent() {
                    if (currentItem)
                        dialog.choose(currentItem.backlogID)
                }
                Accessible.role: Accessible.List
                Accessible.name: qsTr("Backlogs")

                delegate: Item {
                    id: row

                    required property int index
                    required property var backlogID
                    required property string name
                    required property var projectName
                    required property var ticketCount
                    required property bool bookmarked

                    readonly property bool current: ListView.isCurrentItem && list.activeFocus
                    // While the user types: the row that Return chooses, tinted
                    // as a selection (the ring stays with the keys, in the field).
                    readonly property bool picked: ListView.isCurrentItem && searchField.activeFocus
                    readonly property bool inUse: dialog.model !== null && dialog.model !== undefined
                                                  && backlogID === dialog.model.settingsBacklogID

                    width: ListView.view.width
                    implicitHeight: rowLayout.implicitHeight

                    RowLayout {
                        id: rowLayout
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 10
                        anchors.rightMargin: 12
                        spacing: 14

                        AbstractButton {
                            id: star
                            objectName: "starButton"
                            implicitWidth: 26
                            implicitHeight: 26
                            hoverEnabled: true
                            // Only the current row's star is a stop of Tab.
                            focusPolicy: row.ListView.isCurrentItem ? Qt.TabFocus : Qt.NoFocus
                            // Shift+Tab goes back to the row, not past the list.
                            Keys.onBacktabPressed: list.forceActiveFocus(Qt.BacktabFocusReason)
                            Accessible.role: Accessible.CheckBox
                            Accessible.name: qsTr("Toggle bookmark")
                            Accessible.description: row.name
                            Accessible.checkable: true
                            Accessible.checked: row.bookmarked
                            ToolTip.visible: hovered
                            ToolTip.delay: 500
                            ToolTip.text: qsTr("Toggle bookmark")
                            onClicked: dialog.directory.toggleBookmark(row.backlogID)

                            contentItem: Symbol {
                                width: 18
                                height: 18
                                iconName: row.bookmarked ? "starred-symbolic" : "non-starred-symbolic"
                                tint: Theme.star
                                drawing: row.bookmarked
                                         ? "<path d='M12 2.3l2.6 6.9 7.4.4-5.8 4.6 2 7.1L12 17.2l-6.2 4.1 2-7.1L2 9.6l7.4-.4z'/>"
                                         : "<path d='M12 2.3l2.6 6.9 7.4.4-5.8 4.6 2 7.1L12 17.2l-6.2 4.1 2-7.1L2 9.6l7.4-.4z' fill='none' stroke='#000' stroke-width='1.7' stroke-linejoin='round'/>"
                            }
                            background: Rectangle {
                                radius: 6
                                color: star.hovered ? Theme.faintFill : "transparent"
                                border.color: dialog.palette.highlight
                                border.width: star.visualFocus ? 2 : 0
                            }
                        }

                        AbstractButton {
                            id: select
                            objectName: "selectButton"
                            Layout.fillWidth: true
                            topPadding: 6
                            bottomPadding: 6
                            leftPadding: 6
                            rightPadding: 6
                            hoverEnabled: true
                            // The list has the focus for its rows.
                            focusPolicy: Qt.NoFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: row.name
                            Accessible.description: caption.text
                            onClicked: dialog.choose(row.backlogID)

                            // Drawn without chrome; the fill shows only under the pointer.
                            background: Rectangle {
                                radius: 6
                                color: row.picked ? Qt.rgba(dialog.palette.highlight.r, dialog.palette.highlight.g,
                                                            dialog.palette.highlight.b, 0.22)
                                     : select.hovered || select.pressed || row.current ? Theme.faintFill : "transparent"
                                border.color: Theme.focusRing
                                border.width: row.current ? 2 : 0
                            }
                            contentItem: RowLayout {
                                spacing: 10

                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 5
                                    PlainLabel {
                                        Layout.fillWidth: true
                                        plainText: row.name
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                    }
                                    PlainLabel {
                                        id: caption
                                        objectName: "backlogCaption"
                                        Layout.fillWidth: true
                                        plainText: "#" + row.backlogID
                                              + (row.projectName === undefined || row.projectName === null
                                                 ? "" : " · " + row.projectName)
                                        font.pixelSize: 10
                                        color: Theme.secondaryText
                                    }
                                }
                                PlainLabel {
                                    objectName: "ticketCountLabel"
                                    visible: row.ticketCount !== undefined && row.ticketCount !== null
                                    plainText: visible ? qsTr("%Ln tickets", "", row.ticketCount) : ""
                                    color: Theme.secondaryText
                                }
                                Symbol {
                                    objectName: "inUseMark"
                                    Layout.preferredWidth: 16
                                    Layout.preferredHeight: 16
                                    visible: row.inUse
                                    iconName: "object-select-symbolic"
                                    tint: dialog.palette.windowText
                                    drawing: "<path d='M4.5 12.5l5 5 10-10.5' fill='none' stroke='#000' stroke-width='2.6' stroke-linecap='round' stroke-linejoin='round'/>"
                                }
                            }
                        }
                    }

                    Rectangle {
                        visible: row.index > 0
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: 50
                        height: 1
                        color: Theme.hairline
                    }
                }
            }

            // The standard "no results" placeholder, only once nothing is loading.
            ColumnLayout {
                objectName: "noResults"
                anchors.centerIn: parent
                width: parent.width - 40
                visible: !dialog.loading && backlogs.count === 0
                spacing: 6

                Symbol {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    Layout.bottomMargin: 4
                    iconName: "system-search-symbolic"
                    tint: Theme.secondaryText
                    drawing: "<circle cx='10' cy='10' r='6.5' fill='none' stroke='#000' stroke-width='2'/>"
                             + "<path d='M15 15l6 6' stroke='#000' stroke-width='2.2' stroke-linecap='round'/>"
                }
                PlainParagraph {
                    objectName: "noResultsTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    //: Over an empty list of backlogs; %1 is what the user searched for.
                    plainText: searchField.text === "" ? qsTr("No Results") : qsTr("No Results for “%1”").arg(searchField.text)
                    font.pixelSize: 17
                    font.bold: true
                    Accessible.name: text
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    visible: searchField.text !== ""
                    text: qsTr("Check the spelling or try a new search.")
                    color: Theme.secondaryText
                    Accessible.name: text
                }
            }
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Star a backlog to keep it at the top. Your last selected backlog is remembered.")
            wrapMode: Text.WordWrap
            font.pixelSize: 10
            color: Theme.secondaryText
            Accessible.name: text
        }
    }
}
