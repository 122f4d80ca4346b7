import QtQuick
import QtQuick.Templates as T

// A square button showing only an icon. `text` is not drawn: it names the button for
// assistive technology and is shown as its tooltip. size: "small" (24), "medium" (32),
// "large" (40); checkable buttons show their checked state in the accent colour.
T.Button {
    id: control

    property string iconName
    property string size: "medium"
    property string tone: "default"
    property color iconColor: checked ? Tokens.colors.accent
                            : tone !== "default" ? Tokens.toneColor(tone)
                            : hovered || down ? Tokens.colors.text : Tokens.colors.textMuted
    property bool showToolTip: true

    implicitWidth: implicitHeight
    implicitHeight: size === "small" ? 24 : size === "large" ? Tokens.layout.controlLarge : Tokens.layout.controlMedium
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45
    display: T.AbstractButton.IconOnly

    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            color: control.iconColor
            size: control.size === "large" ? Tokens.layout.iconSidebar : Tokens.layout.icon
        }
    }

    background: Rectangle {
        radius: Tokens.radius.control
        color: control.down ? Tokens.colors.surfacePressed
             : control.checked ? Tokens.colors.accentSoft
             : control.hovered ? Tokens.colors.surfaceAlt : "transparent"

        Behavior on color {
            ColorAnimation { duration: Tokens.motion.fast; easing.type: Tokens.motion.easing }
        }

        FocusRing {
            visible: control.visualFocus
        }
    }

    ToolTip {
        text: control.text
        visible: control.showToolTip && control.hovered && !control.down && control.text.length > 0
    }

    Keys.onPressed: (event) => {
        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return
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
