import QtQuick
import Velko.Ui

// The decorative half of the sign-in screen: the product mark and a still life of what the
// product does — a morning inbox, the assistant's reply draft and the deal and task it
// belongs to. Fixed Danish sample content; nothing here is interactive or announced.
Rectangle {
    id: panel

    readonly property int cardWidth: Math.min(440, width - 2 * Tokens.space.xxxl - Tokens.space.xxl)

    radius: Tokens.radius.dialog + 4
    gradient: Gradient {
        GradientStop { position: 0; color: Tokens.colors.accentSoft }
        GradientStop { position: 0.55; color: Tokens.colors.surfaceAlt }
        GradientStop { position: 1; color: Tokens.colors.surfaceAlt }
    }
    border.width: 1
    border.color: Tokens.colors.border
    Accessible.ignored: true

    ProductMark {
        x: Tokens.space.xxxl
        y: Tokens.space.xxxl
    }

    // The cards shrink as a whole when the window is short, so none of them is cut off.
    Item {
        id: stage

        readonly property int topSpace: Tokens.space.xxxl + 28 + Tokens.space.xl
        readonly property int bottomSpace: tagline.height + Tokens.space.xxxl + Tokens.space.xl
        readonly property int available: panel.height - topSpace - bottomSpace

        x: (panel.width - width) / 2
        y: topSpace + Math.max(0, Math.round((available - height) / 2))
        width: panel.cardWidth + Tokens.space.xxl
        height: cards.implicitHeight
        scale: Math.min(1, available / height)
        transformOrigin: Item.Top

        Column {
            id: cards
            width: parent.width
            spacing: Tokens.space.sm

            InboxCard {
                width: panel.cardWidth
            }
            DraftCard {
                x: Tokens.space.xxl
                width: panel.cardWidth
            }
            RelatedCard {
                width: panel.cardWidth
            }
        }
    }

    Column {
        id: tagline
        x: Tokens.space.xxxl
        y: panel.height - height - Tokens.space.xxxl
        width: panel.width - 2 * Tokens.space.xxxl
        spacing: Tokens.space.xxs

        Label {
            width: parent.width
            variant: "subtitle"
            text: "Din AI-drevne email-partner"
        }
        Label {
            width: parent.width
            tone: "muted"
            text: "Svar hurtigere, og glem aldrig en opfølgning."
        }
    }

    component SampleCard: Rectangle {
        default property alias content: body.data

        implicitHeight: body.implicitHeight + 2 * Tokens.space.md
        radius: Tokens.radius.dialog
        color: Tokens.colors.surface
        border.width: 1
        border.color: Tokens.colors.border

        Shadow {
            z: -1
            spec: Tokens.elevation.popover
            cornerRadius: Tokens.radius.dialog
        }
        Column {
            id: body
            x: Tokens.space.md
            y: Tokens.space.md
            width: parent.width - 2 * Tokens.space.md
            spacing: Tokens.space.sm
        }
    }

    component CardHeading: Row {
        id: heading

        property string iconName
        property string title
        property string badge
        property string badgeTone: "neutral"

        spacing: Tokens.space.xs
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: heading.iconName
            color: Tokens.colors.textMuted
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            variant: "label"
            text: heading.title
        }
        Badge {
            anchors.verticalCenter: parent.verticalCenter
            compact: true
            tone: heading.badgeTone
            text: heading.badge
            visible: text.length > 0
        }
    }

    component MailRow: Item {
        id: mail

        property string sender
        property string subject
        property string snippet
        property string time
        property bool unread: false

        implicitHeight: 40

        Avatar {
            anchors.verticalCenter: parent.verticalCenter
            size: 32
            name: mail.sender
        }
        Column {
            x: 32 + Tokens.space.sm
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x
            spacing: 2

            Item {
                width: parent.width
                height: Tokens.type.lineHeight("body")
                Label {
                    width: parent.width - timeLabel.width - Tokens.space.xs
                    variant: mail.unread ? "bodyStrong" : "body"
                    text: mail.sender
                }
                Label {
                    id: timeLabel
                    anchors.right: parent.right
                    variant: "small"
                    tone: mail.unread ? "accent" : "subtle"
                    text: mail.time
                }
            }
            Label {
                width: parent.width
                variant: "small"
                tone: "muted"
                text: mail.subject + " — " + mail.snippet
            }
        }
    }

    component InboxCard: SampleCard {
        CardHeading {
            iconName: "inbox"
            title: "Indbakke"
            badge: "3 nye"
            badgeTone: "accent"
        }
        MailRow {
            width: parent.width
            unread: true
            sender: "Mette Frederiksen"
            subject: "Tilbud på 42 licenser"
            snippet: "Kan I sende et opdateret tilbud inden fredag?"
            time: "09:42"
        }
        MailRow {
            width: parent.width
            unread: true
            sender: "Jonas Holm"
            subject: "Møde om implementering"
            snippet: "Tak for i dag — her er noterne fra workshoppen"
            time: "08:15"
        }
        MailRow {
            width: parent.width
            sender: "Sofie Lund"
            subject: "Faktura 2024-118"
            snippet: "Vedhæftet finder du fakturaen for marts"
            time: "I går"
        }
    }

    component DraftCard: SampleCard {
        CardHeading {
            iconName: "stars"
            title: "Svar til Mette"
            badge: "AI-udkast"
            badgeTone: "purple"
        }
        Column {
            width: parent.width
            spacing: Tokens.space.xs - 2

            Label { text: "Hej Mette," }
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                elide: Text.ElideNone
                text: "Tak for din henvendelse. Du får det opdaterede tilbud på 42 licenser senest "
                      + "torsdag — inklusive den rabat, vi talte om."
            }
            Label { text: "Venlig hilsen, Anders" }
        }
        Row {
            spacing: Tokens.space.xs
            Chip { text: "Send"; primary: true; iconName: "send" }
            Chip { text: "Rediger"; iconName: "pencil" }
            Chip { text: "Kortere" }
        }
    }

    component RelatedCard: SampleCard {
        CardHeading {
            iconName: "link-45deg"
            title: "Relateret"
        }
        RelatedRow {
            width: parent.width
            iconName: "briefcase"
            title: "Nordlys ApS — 42 licenser"
            meta: "186.000 kr."
            badge: "Forhandling"
            badgeTone: "teal"
        }
        RelatedRow {
            width: parent.width
            iconName: "check2-square"
            title: "Send opdateret tilbud"
            meta: "Fredag"
            badge: "Høj"
            badgeTone: "orange"
        }
    }

    component RelatedRow: Item {
        id: related

        property string iconName
        property string title
        property string meta
        property string badge
        property string badgeTone

        implicitHeight: 28

        Rectangle {
            width: 28
            height: 28
            radius: Tokens.radius.control
            color: Tokens.colors.surfaceAlt
            Icon {
                anchors.centerIn: parent
                name: related.iconName
                color: Tokens.colors.textMuted
            }
        }
        Label {
            x: 28 + Tokens.space.sm
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - trailing.width - Tokens.space.sm
            text: related.title
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: Tokens.space.xs
            Label {
                anchors.verticalCenter: parent.verticalCenter
                variant: "small"
                tone: "subtle"
                text: related.meta
            }
            Badge {
                anchors.verticalCenter: parent.verticalCenter
                compact: true
                tone: related.badgeTone
                text: related.badge
            }
        }
    }

    // A still picture of a button: the showcase takes no clicks and no keyboard focus.
    component Chip: Rectangle {
        id: chip

        property string text
        property string iconName
        property bool primary: false

        implicitWidth: chipRow.implicitWidth + 2 * Tokens.space.sm
        implicitHeight: Tokens.layout.controlSmall
        radius: Tokens.radius.control
        color: primary ? Tokens.colors.accent : Tokens.colors.surface
        border.width: primary ? 0 : 1
        border.color: Tokens.colors.border

        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: Tokens.space.xxs + 2
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                name: chip.iconName
                color: chip.primary ? Tokens.colors.textOnAccent : Tokens.colors.textMuted
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                variant: "label"
                tone: chip.primary ? "onAccent" : "default"
                text: chip.text
            }
        }
    }
}
