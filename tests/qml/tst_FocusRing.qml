import QtQuick
import QtQuick.Controls
import QtTest
import OrvoKanban
import "Find.js" as Find

// The focus ring alone on the controls it rings: shown for Tab, not for a
// click; on a text field whenever it takes typing; around its control
// wherever the control goes and whatever size it takes.
Rectangle {
    id: root
    width: 600
    height: 400
    color: Theme.boardStart

    Item {
        id: board
        width: 10
        height: 10
        activeFocusOnTab: true
    }

    Component {
        id: buttonComponent
        Button {
            id: button
            x: 100
            y: 100
            text: "Refresh"
            focusPolicy: Qt.StrongFocus
            FocusRing { control: button }
        }
    }
    Component {
        id: fieldComponent
        TextField {
            id: field
            x: 100
            y: 200
            width: 200
            FocusRing { control: field; shown: field.activeFocus }
        }
    }

    TestCase {
        name: "FocusRing"
        when: windowShown

        function ringOf(control) {
            const ring = Find.first(control, item => item.control === control)
            verify(ring, "the control has its ring")
            return ring
        }

        // Four points outside the control on every side, drawn above it.
        function verifyAround(ring, control) {
            const box = ring.mapToItem(control, 0, 0, ring.width, ring.height)
            compare(box.x, -4)
            compare(box.y, -4)
            compare(box.width, control.width + 8)
            compare(box.height, control.height + 8)
            verify(ring.z > 0)
            compare(ring.color, Qt.rgba(0, 0, 0, 0))
            compare(ring.border.width, 2)
            compare(ring.border.color, Qt.color("white"))
        }

        // A button rings when Tab brought the keys, not when a click did.
        function test_aButtonRingsForTabOnly() {
            const button = createTemporaryObject(buttonComponent, root)
            const ring = ringOf(button)
            board.forceActiveFocus()
            verify(!ring.visible)

            keyClick(Qt.Key_Tab)
            verify(button.activeFocus)
            verify(ring.visible, "Tab shows the ring")
            verifyAround(ring, button)

            keyClick(Qt.Key_Tab)
            verify(board.activeFocus)
            verify(!ring.visible, "the ring goes with the focus")

            mouseClick(button)
            verify(button.activeFocus)
            verify(!ring.visible, "a click shows no ring")
        }

        // A text field rings while it takes typing, however it got the focus.
        function test_aTextFieldRingsWhileItHasTheKeys() {
            const field = createTemporaryObject(fieldComponent, root)
            const ring = ringOf(field)
            board.forceActiveFocus()
            verify(!ring.visible)
            mouseClick(field)
            verify(field.activeFocus)
            verify(ring.visible)
            verifyAround(ring, field)
            board.forceActiveFocus()
            verify(!ring.visible)
        }

        // The ring follows its control as it moves and changes size.
        function test_theRingFollowsItsControl_data() {
            return [
                { tag: "moved", x: 320, y: 40, width: -1, height: -1 },
                { tag: "wider", x: -1, y: -1, width: 260, height: -1 },
                { tag: "taller", x: -1, y: -1, width: -1, height: 90 },
                { tag: "smaller", x: 10, y: 300, width: 30, height: 12 }
            ]
        }
        function test_theRingFollowsItsControl(data) {
            const button = createTemporaryObject(buttonComponent, root)
            const ring = ringOf(button)
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible)
            if (data.x >= 0)
                button.x = data.x
            if (data.y >= 0)
                button.y = data.y
            if (data.width >= 0)
                button.width = data.width
            if (data.height >= 0)
                button.height = data.height
            verifyAround(ring, button)
            const inRoot = ring.mapToItem(root, 0, 0, ring.width, ring.height)
            compare(inRoot.x, button.x - 4)
            compare(inRoot.y, button.y - 4)
            verify(ring.visible)
        }
    }
}
