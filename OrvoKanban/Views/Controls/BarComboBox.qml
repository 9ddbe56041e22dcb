import QtQuick
import QtQuick.Controls

// A drop-down of the top bar or the header. A click does not leave it holding
// the keys the board needs: it takes the focus only from Tab, and while its
// list is open from a click it borrows the focus for the list's own arrows,
// Return and Esc, then gives it back to whatever had it.
PlainComboBox {
    id: combo

    focusPolicy: Qt.TabFocus
    property Item lentFocus: null
    // The list drops below the field: over it, the entry that happened to be
    // under the pointer that opened it would take the highlight from the
    // current one, and the arrows would start from there.
    popup.y: combo.height

    Connections {
        target: combo.popup
        function onAboutToShow() {
            if (combo.activeFocus)
                return
            combo.lentFocus = combo.Window.activeFocusItem
            combo.forceActiveFocus(Qt.PopupFocusReason)
        }
        function onClosed() {
            const previous = combo.lentFocus
            combo.lentFocus = null
            if (!combo.activeFocus)
                return
            if (previous)
                previous.forceActiveFocus(Qt.PopupFocusReason)
            else
                combo.focus = false
        }
    }

    FocusRing { control: combo }
}
