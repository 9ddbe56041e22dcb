import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import OrvoKanban

// Where the service is, which backlog, paging, time-out, display and the pasted
// session. Edits a draft; the model sees it only on "Connect".
SheetDialog {
    id: dialog

    property var model

    // The draft, one property per setting so the form binds to each.
    property string apiURL
    property string websiteURL
    property real backlogID: 0
    property int pageSize: 10
    property real timeout: 30
    // A real, not an int: the stored preference is any 64-bit integer.
    property real displayID: 0
    property string error
    // Why the board asked for a connection, when it opened the dialog itself.
    property string reason
    property var displays: []

    readonly property real labelWidth: Math.ceil(Math.max(
        labelMetrics.advanceWidth(qsTr("Open on display")), labelMetrics.advanceWidth(qsTr("API URL")),
        labelMetrics.advanceWidth(qsTr("Website URL")), labelMetrics.advanceWidth(qsTr("Backlog ID")),
        labelMetrics.advanceWidth(qsTr("Request timeout (seconds)")),
        labelMetrics.advanceWidth(qsTr("auth_cookie or decoded JSON")))) + 2

    function reset() {
        const draft = model ? model.settingsDraft() : ({})
        apiURL = draft.apiURL || ""
        websiteURL = draft.websiteURL || ""
        backlogID = draft.backlogID === undefined ? 0 : draft.backlogID
        pageSize = draft.pageSize === undefined ? 10 : draft.pageSize
        timeout = draft.timeout === undefined ? 30 : draft.timeout
        displays = Displays.available()
        displayID = AppPreferences.preferredDisplayID ?? Displays.mainDisplayID()
        // Fields typed into last time start again from the values in force.
        apiField.text = apiURL
        websiteField.text = websiteURL
        backlogField.text = backlogField.format(backlogID)
        timeoutField.text = timeoutField.format(timeout)
        sessionField.clear()
        error = ""
        reason = ""
        apiField.forceActiveFocus()
    }

    function connectDraft() {
        if (!model)
            return
        const draft = { apiURL: apiURL, websiteURL: websiteURL, backlogID: backlogID,
                        pageSize: pageSize, timeout: timeout }
        const message = model.connectWithDraft(draft, sessionField.text)
        if (message !== "") {
            error = message
            return
        }
        AppPreferences.preferredDisplayID = displayID
        sessionField.clear()
        close()
        model.refreshIn(boardScope)
    }

    function forgetSession() {
        if (model)
            model.disconnect()
        sessionField.clear()
    }

    title: qsTr("Orvo Connection")
    width: 560
    padding: 26


    onAboutToShow: reset()
    // The secret stays in memory no longer than the dialog is open.
    onClosed: sessionField.clear()

    // Not cancelled on close: the refresh that "Connect" starts runs on after the
    // dialog has gone; it ends with the view that holds the dialog.
    TaskScope {
        id: boardScope
    }

    FontMetrics {
        id: labelMetrics
        font: dialog.font
    }

    Connections {
        target: Displays
        function onChanged() {
            dialog.displays = Displays.available()
        }
    }


    // Inline components see none of the ids around them: what they need comes in
    // through their properties.
    component FormRow: RowLayout {
        id: formRow
        property alias label: rowLabel.text
        property real labelWidth
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.topMargin: 7
        Layout.bottomMargin: 7
        spacing: 12

        Label {
            id: rowLabel
            visible: text !== ""
            Layout.preferredWidth: formRow.labelWidth
        }
    }

    component Separator: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 12
        implicitHeight: 1
    }

    // Keeps the last number that parsed: text that does not parse is shown in
    // red and put back to that number when editing ends.
    component NumberField: TextField {
        id: field

        property real value
        property bool integer: true
        property color invalidColor: "red"
        readonly property var numberLocale: Qt.locale()
        readonly property bool parses: parse(text) !== null

        signal valueEdited(real value)

        function format(number) {
            return integer ? Number(number).toLocaleString(numberLocale, "f", 0)
                           : Number(number).toLocaleString(numberLocale, "g", 12)
        }
        function parse(input) {
            let number
            try {
                number = Number.fromLocaleString(numberLocale, input.trim())
            } catch (failure) {
                return null
            }
            if (!isFinite(number) || (integer && !Number.isSafeInteger(number)))
                return null
            return number
        }

        Layout.fillWidth: true
        color: parses ? palette.text : invalidColor
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        selectByMouse: true
        onTextEdited: {
            const number = parse(text)
            if (number !== null)
                valueEdited(number)
        }
        onEditingFinished: text = format(value)
    }

    // Steps a number within bounds with a "−" and a "+"; Up and Down do the same.
    component Stepper: Control {
        id: stepper

        property int value
        property int from
        property int to
        property int stepSize: 1
        property string name
        property color lineColor
        // The step buttons' accessible names, whole sentences for the translators.
        property string decreaseName
        property string increaseName

        signal valueModified(int value)

        function step(direction) {
            const next = Math.min(to, Math.max(from, value + direction * stepSize))
            if (next !== value)
                valueModified(next)
        }

        implicitWidth: 60
        implicitHeight: 26
        focusPolicy: Qt.TabFocus
        Accessible.role: Accessible.SpinBox
        Accessible.name: name
        Accessible.description: String(value)
        Keys.onUpPressed: step(1)
        Keys.onDownPressed: step(-1)

        background: Rectangle {
            radius: 6
            color: stepper.palette.button
            border.color: stepper.activeFocus ? stepper.palette.highlight : stepper.lineColor
            border.width: stepper.activeFocus ? 2 : 1

            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: parent.height - 8
                color: stepper.lineColor
            }
        }

        contentItem: Row {
            Repeater {
                model: [ { glyph: "\u2212", direction: -1 }, { glyph: "+", direction: 1 } ]
                delegate: AbstractButton {
                    id: stepButton
                    required property var modelData
                    objectName: modelData.direction < 0 ? "stepDown" : "stepUp"
                    width: stepper.availableWidth / 2
                    height: stepper.availableHeight
                    focusPolicy: Qt.NoFocus
                    enabled: modelData.direction < 0 ? stepper.value > stepper.from : stepper.value < stepper.to
                    Accessible.name: modelData.direction < 0 ? stepper.decreaseName : stepper.increaseName
                    onClicked: stepper.step(modelData.direction)
                    background: Rectangle {
                        radius: 5
                        color: stepButton.pressed ? stepper.lineColor : "transparent"
                    }
                    contentItem: PlainLabel {
                        plainText: stepButton.modelData.glyph
                        font.pixelSize: 15
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        opacity: stepButton.enabled ? 1 : 0.35
                    }
                }
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 20

        // Return presses the default button wherever the focus is in the form.
        Keys.onReturnPressed: dialog.connectDraft()
        Keys.onEnterPressed: dialog.connectDraft()

        RowLayout {
            spacing: 8
            Symbol {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                iconName: "dialog-password-symbolic"
                tint: dialog.palette.windowText
                drawing: "<path fill-rule='evenodd' d='M8 6a6 6 0 1 1 0 12A6 6 0 0 1 8 6zm-1.9 6a1.9 1.9 0 1 0 3.8 0 1.9 1.9 0 1 0-3.8 0z'/>"
                         + "<path d='M13 10.6h9v2.8h-1.4v3.1h-2.4v-3.1h-1v2.3h-2.4v-2.3H13z'/>"
            }
            Label {
                text: qsTr("Orvo Connection")
                font.pixelSize: 17
                font.bold: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }

        // In the red of the dialog's own errors, above everything it asks for.
        TextEdit {
            objectName: "reasonText"
            Layout.fillWidth: true
            visible: dialog.reason !== ""
            text: dialog.reason
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            font: dialog.font
            color: Theme.error
            selectionColor: dialog.palette.highlight
            selectedTextColor: dialog.palette.highlightedText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        Label {
            Layout.fillWidth: true
            text: qsTr("Paste the auth_cookie value from your Orvo session. It is saved locally for your user account without keyring prompts.")
            wrapMode: Text.WordWrap
            color: Theme.secondaryText
            Accessible.name: text
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: form.implicitHeight
            radius: 8
            color: Theme.groupFill
            border.color: Theme.hairline

            ColumnLayout {
                id: form
                width: parent.width
                spacing: 0

                FormRow {
                    labelWidth: dialog.labelWidth
                    label: qsTr("Open on display")
                    PlainComboBox {
                        id: displayPicker
                        objectName: "displayPicker"
                        Layout.fillWidth: true
                        model: dialog.displays
                        textRole: "name"
                        valueRole: "id"
                        // From the list itself, not indexOfValue(): the list and
                        // the id may change in either order.
                        currentIndex: {
                            const list = dialog.displays
                            for (let i = 0; i < list.length; ++i) {
                                if (list[i].id === dialog.displayID)
                                    return i
                            }
                            return -1
                        }
                        Accessible.name: qsTr("Open on display")
                        onActivated: dialog.displayID = currentValue
                    }
                }
                Separator { color: Theme.hairline }
                FormRow {
                    labelWidth: dialog.labelWidth
                    label: qsTr("API URL")
                    TextField {
                        id: apiField
                        objectName: "apiURLField"
                        Layout.fillWidth: true
                        selectByMouse: true
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        Accessible.name: qsTr("API URL")
                        onTextEdited: dialog.apiURL = text
                    }
                }
                Separator { color: Theme.hairline }
                FormRow {
                    labelWidth: dialog.labelWidth
                    label: qsTr("Website URL")
                    TextField {
                        id: websiteField
                        objectName: "websiteURLField"
                        Layout.fillWidth: true
                        selectByMouse: true
                        inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                        Accessible.name: qsTr("Website URL")
                        onTextEdited: dialog.websiteURL = text
                    }
                }
                Separator { color: Theme.hairline }
                FormRow {
                    labelWidth: dialog.labelWidth
                    label: qsTr("Backlog ID")
                    NumberField {
                        invalidColor: Theme.error
                        id: backlogField
                        objectName: "backlogIDField"
                        value: dialog.backlogID
                        Accessible.name: qsTr("Backlog ID")
                        onValueEdited: number => dialog.backlogID = number
                    }
                }
                Separator { color: Theme.hairline }
                FormRow {
                    labelWidth: dialog.labelWidth
                    PlainLabel {
                        objectName: "pageSizeLabel"
                        Layout.fillWidth: true
                        plainText: qsTr("Tickets per column: %1").arg(dialog.pageSize)
                    }
                    Stepper {
                        lineColor: Theme.hairline
                        objectName: "pageSizeStepper"
                        name: qsTr("Tickets per column")
                        //: Accessible name of the minus button beside the number of tickets per column.
                        decreaseName: qsTr("Decrease tickets per column")
                        //: Accessible name of the plus button beside the number of tickets per column.
                        increaseName: qsTr("Increase tickets per column")
                        value: dialog.pageSize
                        from: 5
                        to: 100
                        stepSize: 5
                        onValueModified: number => dialog.pageSize = number
                    }
                }
                Separator { color: Theme.hairline }
                FormRow {
                    labelWidth: dialog.labelWidth
                    label: qsTr("Request timeout (seconds)")
                    NumberField {
                        invalidColor: Theme.error
                        id: timeoutField
                        objectName: "timeoutField"
                        integer: false
                        value: dialog.timeout
                        Accessible.name: qsTr("Request timeout (seconds)")
                        onValueEdited: number => dialog.timeout = number
                    }
                }
                Separator { color: Theme.hairline }
                FormRow {
                    labelWidth: dialog.labelWidth
                    label: qsTr("auth_cookie or decoded JSON")
                    TextField {
                        id: sessionField
                        objectName: "sessionField"
                        Layout.fillWidth: true
                        echoMode: TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhHiddenText | Qt.ImhNoPredictiveText
                                          | Qt.ImhNoAutoUppercase
                        Accessible.name: qsTr("auth_cookie or decoded JSON")
                        // Qt gives a password field no accessible name; screen readers
                        // read its description, which Qt takes from the placeholder.
                        placeholderText: qsTr("Paste auth_cookie")
                    }
                }
            }
        }

        TextEdit {
            objectName: "errorText"
            Layout.fillWidth: true
            visible: dialog.error !== ""
            text: dialog.error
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

        RowLayout {
            spacing: 10

            Button {
                objectName: "forgetSessionButton"
                // Its own size from the start: the sheet's font reaches it only
                // after the row is laid out, and the row does not lay out again.
                font.pixelSize: dialog.font.pixelSize
                text: qsTr("Forget Session")
                palette.buttonText: Theme.error
                Accessible.name: text
                onClicked: dialog.forgetSession()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancelButton"
                text: qsTr("Cancel")
                Accessible.name: text
                onClicked: dialog.reject()
            }
            Button {
                objectName: "connectButton"
                text: qsTr("Connect")
                highlighted: true
                Accessible.name: text
                onClicked: dialog.connectDraft()
            }
        }
    }
}
