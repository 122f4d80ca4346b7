import QtQuick
import QtQuick.Templates as T

// A row of TabButtons over a hairline; the current tab is underlined in the accent colour.
T.TabBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    spacing: Tokens.space.xl - Tokens.space.xs
    padding: 0

    Accessible.role: Accessible.PageTabList

    contentItem: ListView {
        model: control.contentModel
        currentIndex: control.currentIndex
        spacing: control.spacing
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.AutoFlickIfNeeded
        snapMode: ListView.SnapToItem
        implicitHeight: Tokens.layout.controlLarge
        highlightMoveDuration: Tokens.motion.medium
        highlightResizeDuration: Tokens.motion.medium
        highlightFollowsCurrentItem: true
        highlightRangeMode: ListView.ApplyRange
        preferredHighlightBegin: 48
        preferredHighlightEnd: width - 48
        highlight: Item {
            z: 2
            Rectangle {
                height: 2
                width: parent.width
                y: parent.height - height
                color: Tokens.colors.accent
            }
        }
    }

    background: Item {
        Rectangle {
            width: parent.width
            height: 1
            y: parent.height - height
            color: Tokens.colors.border
        }
    }
}
