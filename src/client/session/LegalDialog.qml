import QtQuick
import QtQuick.Templates as T
import Velko.Core
import Velko.Session
import Velko.Ui

// The terms ("terms") or privacy ("privacy") text in a centred modal: title, last-updated
// line, introduction, numbered sections with their bullets and subsections. It scrolls
// inside; the page behind stays put. Escape, both close buttons and the backdrop close it.
Dialog {
    id: dialog

    property string kind
    property var document: ({})

    function load() {
        document = kind.length > 0 ? SignIn.legalDocument(kind) : {}
    }

    size: "medium"
    title: document.title ?? ""
    closeText: qsTranslate("common", "close")
    onAboutToShow: load()
    onKindChanged: load()

    // Qt Quick 6.4 cannot blur what is behind without shader tooling; a deeper dim stands in.
    T.Overlay.modal: Rectangle {
        readonly property color scrim: Tokens.colors.scrim
        color: Qt.rgba(scrim.r, scrim.g, scrim.b, Math.min(0.85, scrim.a * 1.6))
    }

    Connections {
        target: Language
        function onLanguageChanged() { dialog.load() }
    }

    Flickable {
        id: scroller
        objectName: "legalScroller"
        anchors.fill: parent
        implicitHeight: body.implicitHeight
        contentWidth: width
        contentHeight: body.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        T.ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            width: scroller.width - Tokens.space.md
            spacing: Tokens.space.lg

            Column {
                width: parent.width
                spacing: Tokens.space.sm

                Label {
                    width: parent.width
                    variant: "small"
                    tone: "subtle"
                    text: dialog.document.updated ?? ""
                }
                Paragraph {
                    tone: "muted"
                    text: dialog.document.intro ?? ""
                }
            }

            Repeater {
                model: dialog.document.sections ?? []

                delegate: Column {
                    id: section

                    required property var modelData
                    required property int index

                    width: parent ? parent.width : 0
                    spacing: Tokens.space.xs

                    Label {
                        width: parent.width
                        variant: "subtitle"
                        wrapMode: Text.Wrap
                        elide: Text.ElideNone
                        text: (section.index + 1) + ". " + (section.modelData.title ?? "")
                        Accessible.role: Accessible.Heading
                    }
                    Paragraph {
                        text: section.modelData.text ?? ""
                        visible: text.length > 0
                    }
                    Column {
                        width: parent.width
                        spacing: Tokens.space.xxs
                        visible: (section.modelData.bullets ?? []).length > 0

                        Repeater {
                            model: section.modelData.bullets ?? []

                            delegate: Item {
                                id: bullet

                                required property string modelData

                                width: parent ? parent.width : 0
                                implicitHeight: bulletText.implicitHeight

                                Rectangle {
                                    x: Tokens.space.xs
                                    y: (Tokens.type.lineHeight("bodyLarge") - height) / 2
                                    width: 5
                                    height: 5
                                    radius: 2.5
                                    color: Tokens.colors.textSubtle
                                }
                                Paragraph {
                                    id: bulletText
                                    x: Tokens.space.xl
                                    width: parent.width - x
                                    text: bullet.modelData
                                }
                            }
                        }
                    }
                    // Numbered here: the delegates cannot see their section's number.
                    Repeater {
                        model: (section.modelData.subsections ?? []).map((part, i) => ({
                            "title": (section.index + 1) + "." + (i + 1) + " " + (part.title ?? ""),
                            "text": part.text ?? ""
                        }))

                        delegate: Column {
                            id: subsection

                            required property var modelData

                            x: Tokens.space.md
                            width: parent ? parent.width - x : 0
                            topPadding: Tokens.space.xxs
                            spacing: Tokens.space.xxs

                            Label {
                                width: parent.width
                                variant: "label"
                                wrapMode: Text.Wrap
                                elide: Text.ElideNone
                                text: subsection.modelData.title
                            }
                            Paragraph {
                                text: subsection.modelData.text
                            }
                        }
                    }
                }
            }
        }
    }

    actions: [
        Button {
            objectName: "legalFooterClose"
            text: qsTranslate("common", "close")
            onClicked: dialog.close()
        }
    ]

    component Paragraph: Label {
        width: parent ? parent.width : 0
        variant: "bodyLarge"
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }
}
