import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import

// The toasts, newest at the bottom, in the window's lower right corner.
Column {
    id: stack

    width: 360
    spacing: Tokens.space.xs

    Repeater {
        model: Toasts.toasts
        delegate: Toast {
            id: toast
            required property var model

            width: parent ? parent.width : 0
            tone: toast.model.type === "error" ? "danger" : toast.model.type
            title: toast.model.title
            message: toast.model.message
            actionText: toast.model.actionLabel
            closeText: qsTranslate("common", "close")
            dismissible: toast.model.dismissible
            opacity: toast.model.exiting ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Tokens.motion.easing } }
            onActionTriggered: Toasts.triggerAction(toast.model.toastId)
            onCloseRequested: Toasts.dismissToast(toast.model.toastId)
        }
    }
}
