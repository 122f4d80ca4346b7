import QtQuick
import QtQuick.Templates as T
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// The bell of the page header: the unread count as a badge, and a drop-down of the latest
// notifications that closes on a click outside it, on Escape and after an entry was opened.
Item {
    id: bell

    readonly property bool dropDownOpen: popup.visible

    function openDropDown() {
        popup.open()
    }

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    Component.onCompleted: NotificationCenter.attach()
    Component.onDestruction: NotificationCenter.detach()

    IconButton {
        id: button
        objectName: "notificationBell"
        anchors.fill: parent
        iconName: "bell"
        text: NotificationCenter.titleText
        showToolTip: !popup.visible
        checked: popup.visible
        onClicked: popup.visible ? popup.close() : popup.open()
    }

    Badge {
        objectName: "notificationBadge"
        x: button.width - width / 2 - Tokens.space.xxs
        y: -Tokens.space.xxs
        visible: text.length > 0
        text: NotificationCenter.badgeText
        tone: "danger"
        solid: true
        compact: true
        border.width: 2
        border.color: Tokens.colors.surface
        Accessible.name: NotificationCenter.badgeDescription
    }

    Connections {
        target: NotificationCenter
        function onOpenChanged() {
            if (!NotificationCenter.open)
                popup.close()
        }
    }

    T.Popup {
        id: popup
        objectName: "notificationDropDown"

        // As wide as a toast: both are short notices beside the work.
        width: Tokens.layout.toastWidth
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        x: button.width - width
        y: button.height + Tokens.space.xs
        margins: Tokens.space.xs
        padding: 0
        focus: true
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent

        onAboutToShow: NotificationCenter.open = true
        onClosed: NotificationCenter.open = false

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

        // Ids inside contentItem make Qt build it at once rather than deferred; nothing
        // replaces it, so nothing is built twice.
        contentItem: Column { // qmllint disable deferred-property-id

            // Head: the title, the unread count and "mark all read".
            Item {
                width: popup.availableWidth
                height: Tokens.layout.controlLarge + Tokens.space.xs

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: Tokens.space.md
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: Tokens.space.xs

                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        variant: "bodyStrong"
                        text: NotificationCenter.titleText
                    }
                    Badge {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: NotificationCenter.unreadCount > 0
                        text: NotificationCenter.badgeText
                        tone: "accent"
                        compact: true
                    }
                }
                Button {
                    objectName: "markAllReadButton"
                    anchors.right: parent.right
                    anchors.rightMargin: Tokens.space.xs
                    anchors.verticalCenter: parent.verticalCenter
                    visible: NotificationCenter.canMarkAllRead
                    kind: "ghost"
                    size: "small"
                    iconName: "check2"
                    text: NotificationCenter.markAllReadText
                    onClicked: NotificationCenter.markAllRead()
                }
            }

            Divider {
                width: popup.availableWidth
            }

            // While the first page loads into an empty list: the shape of the rows to come.
            Column {
                width: popup.availableWidth
                padding: Tokens.space.xs
                visible: NotificationCenter.loading && list.count === 0

                Repeater {
                    model: 3

                    Item {
                        width: Tokens.layout.toastWidth - 2 * Tokens.space.xs
                        height: Tokens.layout.mailRow

                        Skeleton {
                            id: mark
                            x: Tokens.space.sm
                            anchors.verticalCenter: parent.verticalCenter
                            width: Tokens.layout.controlMedium
                            height: Tokens.layout.controlMedium
                            radius: Tokens.radius.full
                        }
                        Column {
                            anchors.left: mark.right
                            anchors.leftMargin: Tokens.space.sm
                            anchors.right: parent.right
                            anchors.rightMargin: Tokens.space.sm
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: Tokens.space.xs

                            Skeleton {
                                width: parent.width * 0.6
                            }
                            Skeleton {
                                width: parent.width
                            }
                        }
                    }
                }
            }

            EmptyState {
                objectName: "notificationsEmpty"
                width: popup.availableWidth
                visible: !NotificationCenter.loading && list.count === 0
                iconName: "bell-slash"
                text: NotificationCenter.emptyText
            }

            ListView {
                id: list
                objectName: "notificationList"
                width: popup.availableWidth
                height: Math.min(contentHeight, Tokens.layout.mailRow * 6 + Tokens.space.xs)
                visible: count > 0
                clip: true
                topMargin: Tokens.space.xxs
                bottomMargin: Tokens.space.xxs
                boundsBehavior: Flickable.StopAtBounds
                model: NotificationCenter.entries
                T.ScrollBar.vertical: ScrollBar {}

                delegate: ListRow {
                    id: row

                    required property int index
                    required property var model

                    x: Tokens.space.xxs
                    width: ListView.view.width - 2 * Tokens.space.xxs
                    objectName: "notification-" + model.id
                    title: model.title
                    subtitle: model.body
                    meta: model.ageText
                    emphasized: !model.isRead
                    onClicked: NotificationCenter.activate(row.index)

                    leading: Rectangle {
                        width: Tokens.layout.controlMedium
                        height: Tokens.layout.controlMedium
                        radius: Tokens.radius.full
                        color: Tokens.toneSoft(row.model.tone)

                        Icon {
                            anchors.centerIn: parent
                            name: row.model.iconName
                            color: Tokens.toneColor(row.model.tone)
                        }
                    }
                }
            }

            // "Show more", while the last page was full.
            Item {
                width: popup.availableWidth
                height: more.height + Tokens.space.xs * 2
                visible: NotificationCenter.hasMore && list.count > 0

                Divider {
                    width: parent.width
                }
                Button {
                    id: more
                    objectName: "loadMoreButton"
                    anchors.centerIn: parent
                    width: parent.width - 2 * Tokens.space.xs
                    kind: "ghost"
                    size: "small"
                    text: NotificationCenter.loadMoreText
                    loading: NotificationCenter.loadingMore
                    onClicked: NotificationCenter.loadMore()
                }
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
