import QtQuick
import QtQuick.Templates as T

// A drop-down choice over a model (ComboBox API: model, textRole, valueRole, currentIndex,
// currentValue, activated). An optional label sits above the box, inside the height.
T.ComboBox {
    id: control

    property string label

    readonly property int labelSpace: label.length > 0 ? Tokens.type.lineHeight("label") + Tokens.space.xxs + 2 : 0
    // With a label it stands in a form and matches the text fields; bare it sits in toolbars.
    readonly property int box: label.length > 0 ? Tokens.layout.field : Tokens.layout.controlMedium

    implicitWidth: 200
    implicitHeight: labelSpace + box
    topInset: labelSpace
    topPadding: labelSpace
    bottomPadding: 0
    leftPadding: Tokens.space.sm
    rightPadding: Tokens.space.sm + Tokens.layout.icon + Tokens.space.xxs
    font: Tokens.type.body
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.ComboBox
    Accessible.name: label.length > 0 ? label : displayText

    Text {
        x: 0
        y: 0
        width: control.width
        height: Tokens.type.lineHeight("label")
        text: control.label
        font: Tokens.type.label
        color: Tokens.colors.text
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
        visible: control.label.length > 0
    }

    contentItem: Text {
        text: control.displayText
        font: control.font
        color: Tokens.colors.text
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    indicator: Icon {
        x: control.width - width - Tokens.space.sm + 2
        y: control.topPadding + (control.availableHeight - height) / 2
        name: "chevron-expand"
        size: 14
        color: Tokens.colors.textSubtle
    }

    background: Rectangle {
        radius: Tokens.radius.control
        color: control.pressed ? Tokens.colors.surfacePressed : control.hovered && !control.popup.visible ? Tokens.colors.surfaceAlt : Tokens.colors.surface
        border.width: 1
        border.color: control.popup.visible ? Tokens.colors.accent
                    : control.hovered ? Tokens.colors.borderStrong : Tokens.colors.border

        FocusRing {
            visible: control.visualFocus
        }
    }

    // The linter of Qt 6.4 does not see ids across a Component boundary (Qt 6.5 adds
    // ComponentBehavior: Bound for this); the delegate lives in this document's context.
    // qmllint disable unqualified
    delegate: T.ItemDelegate {
        id: option

        required property int index

        readonly property bool current: control.currentIndex === index

        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: Tokens.layout.controlMedium
        leftPadding: Tokens.space.xs
        rightPadding: Tokens.space.xs + Tokens.layout.icon + Tokens.space.xs
        text: control.textAt(index)
        font: control.font
        highlighted: control.highlightedIndex === index
        hoverEnabled: true

        Accessible.role: Accessible.ListItem
        Accessible.name: text
        Accessible.selected: current

        contentItem: Text {
            text: option.text
            font: option.font
            color: Tokens.colors.text
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }

        Icon {
            x: parent.width - width - Tokens.space.xs
            anchors.verticalCenter: parent.verticalCenter
            name: option.current ? "check2" : ""
            color: Tokens.colors.accent
        }

        background: Rectangle {
            radius: Tokens.radius.control - 2
            color: option.highlighted || option.hovered ? Tokens.colors.popoverHover : "transparent"
        }
    }
    // qmllint enable unqualified

    popup: T.Popup {
        y: control.height + Tokens.space.xxs
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: Tokens.space.xxs

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBar {}
        }

        background: Rectangle {
            radius: Tokens.radius.card
            color: Tokens.colors.popover
            border.width: 1
            border.color: Tokens.colors.border

            Shadow {
                z: -1
                spec: Tokens.elevation.popover
                cornerRadius: Tokens.radius.card
            }
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }
    }
}
