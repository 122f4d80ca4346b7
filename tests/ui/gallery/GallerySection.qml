import QtQuick
import Velko.Ui

// One titled group of the gallery.
Card {
    id: section

    property string title
    property string description
    default property alias content: body.data

    padding: Tokens.space.xl

    Column {
        width: section.availableWidth
        spacing: Tokens.space.md

        SectionHeader {
            width: parent.width
            title: section.title
            description: section.description
        }
        Column {
            id: body
            width: parent.width
            spacing: Tokens.space.md
        }
    }
}
