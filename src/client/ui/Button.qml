import QtQuick
import QtQuick.Templates as T

// The text button. kind: "primary" (one per view), "secondary", "ghost", "danger";
// size: "small", "medium", "large". While `loading` it shows a spinner in place of its
// content and ignores clicks and keys, so a request cannot be sent twice.
T.Button {
    id: control

    property string kind: "secondary"
    property string size: "medium"
    property string iconName
    property string trailingIconName
    property bool loading: false

    readonly property color foreground: {
        switch (kind) {
        case "primary": return Tokens.colors.textOnAccent
        case "danger": return Tokens.colors.textOnDanger
        default: return Tokens.colors.text
        }
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: size === "small" ? Tokens.layout.controlSmall
                  : size === "large" ? Tokens.layout.controlLarge : Tokens.layout.controlMedium
    leftPadding: (size === "small" ? Tokens.space.xs + 2 : size === "large" ? Tokens.space.lg : Tokens.space.sm)
                 - (iconName.length > 0 ? 2 : 0)
    rightPadding: (size === "small" ? Tokens.space.xs + 2 : size === "large" ? Tokens.space.lg : Tokens.space.sm)
                  - (trailingIconName.length > 0 ? 2 : 0)
    topPadding: 0
    bottomPadding: 0
    spacing: size === "small" ? Tokens.space.xxs + 2 : Tokens.space.xs
    font: Tokens.type.label
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.Button
    Accessible.name: text

    // Ids inside contentItem make Qt build it at once rather than deferred; screens do not
    // replace it, so nothing is built twice.
    contentItem: Item { // qmllint disable deferred-property-id
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: control.spacing
            opacity: control.loading ? 0 : 1

            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.iconName
                color: control.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                textFormat: Text.PlainText
                visible: text.length > 0
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.trailingIconName
                color: control.foreground
            }
        }
        Spinner {
            anchors.centerIn: parent
            size: 14
            color: control.foreground
            visible: control.loading
        }
    }

    background: Rectangle {
        implicitWidth: control.size === "small" ? 56 : 72
        radius: Tokens.radius.control
        color: {
            const down = control.down || control.checked
            switch (control.kind) {
            case "primary":
                return down ? Tokens.colors.accentPressed : control.hovered ? Tokens.colors.accentHover : Tokens.colors.accent
            case "danger":
                return down ? Qt.darker(Tokens.colors.dangerHover, 1.08) : control.hovered ? Tokens.colors.dangerHover : Tokens.colors.danger
            case "ghost":
                return down ? Tokens.colors.surfacePressed : control.hovered ? Tokens.colors.surfaceAlt : "transparent"
            default:
                return down ? Tokens.colors.surfacePressed : control.hovered ? Tokens.colors.surfaceAlt : Tokens.colors.surface
            }
        }
        border.width: control.kind === "secondary" ? 1 : 0
        border.color: control.hovered ? Tokens.colors.borderStrong : Tokens.colors.border

        Behavior on color {
            ColorAnimation { duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }

        FocusRing {
            visible: control.visualFocus
        }
    }

    // Swallows pointer presses while loading; keys are handled below.
    MouseArea {
        anchors.fill: parent
        enabled: control.loading
        acceptedButtons: Qt.AllButtons
    }

    Keys.onPressed: (event) => {
        const activation = event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter
        if (!activation)
            return
        if (control.loading) {
            event.accepted = true
            return
        }
        if (event.key !== Qt.Key_Space) {
            event.accepted = true
            if (event.isAutoRepeat)
                return
            if (control.checkable) {
                control.toggle()
                control.toggled()
            }
            control.clicked()
        }
    }
    Keys.onReleased: (event) => {
        if (control.loading && event.key === Qt.Key_Space)
            event.accepted = true
    }
}
