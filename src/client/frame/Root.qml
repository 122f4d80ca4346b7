import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Frame // the module's C++ types are not seen through the implicit directory import
import Velko.Session

// The client's scene: the dark background until the session check ends, then the sign-in
// screen or the signed-in frame, with the toasts and the splash above both.
Rectangle {
    id: root

    readonly property bool sessionChecked: Router.started

    color: Tokens.colors.bg

    Rectangle {
        anchors.fill: parent
        visible: !root.sessionChecked
        gradient: Gradient {
            GradientStop { position: 0; color: "#0B0B0E" }
            GradientStop { position: 1; color: "#1E1B4B" }
        }
    }

    Loader {
        objectName: "signInLoader"
        anchors.fill: parent
        active: root.sessionChecked && !Router.signedIn
        sourceComponent: SignInScreen {}
    }

    Loader {
        objectName: "frameLoader"
        anchors.fill: parent
        active: root.sessionChecked && Router.signedIn
        sourceComponent: AppFrame {}
    }

    ToastStack {
        anchors { right: parent.right; bottom: parent.bottom; margins: Tokens.space.lg }
        z: 10
    }

    SplashScreen {
        anchors.fill: parent
        z: 20
    }
}
