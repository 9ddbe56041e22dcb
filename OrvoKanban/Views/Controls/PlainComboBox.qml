import QtQuick
import QtQuick.Controls

// A drop-down whose rows may come from the service (members, screens): the
// style's rows read their text as markup, these show it as it stands. The
// chosen row shows in the style's field, which is plain text already.
ComboBox {
    id: combo

    delegate: ItemDelegate {
        id: row
        width: ListView.view ? ListView.view.width : implicitWidth
        highlighted: combo.highlightedIndex === index
        hoverEnabled: combo.hoverEnabled
        font.weight: combo.currentIndex === index ? Font.DemiBold : Font.Normal
        text: combo.textRole ? (Array.isArray(combo.model) ? modelData[combo.textRole] : model[combo.textRole])
                             : modelData
        contentItem: PlainLabel {
            plainText: row.text
            font: row.font
            color: row.highlighted ? row.palette.highlightedText : row.palette.text
        }
    }
}
