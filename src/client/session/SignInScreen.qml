import QtQuick
import QtQuick.Templates as T
import Velko.Session
import Velko.Ui

// The screen for people without a session: the showcase beside the ways in (Microsoft,
// Apple, e-mail and password) for an existing account or a new one. State and every step
// live in the SignIn controller; this file lays them out and forwards what the user does.
Rectangle {
    id: screen

    // Below this width the showcase gives its room to the form.
    readonly property bool wide: width >= 1000
    readonly property int formWidth: 440

    // Like a web form's required fields: an empty one takes the focus instead of sending.
    function submit() {
        if (SignIn.busy)
            return
        const required = SignIn.createMode ? [nameField, emailField, passwordField, repeatField]
                                           : [emailField, passwordField]
        for (let i = 0; i < required.length; ++i) {
            if (required[i].text.length === 0) {
                required[i].forceActiveFocus(Qt.OtherFocusReason)
                return
            }
        }
        SignIn.submit()
    }
    function openLegal(kind: string) {
        legalDialog.kind = kind
        legalDialog.open()
    }

    color: Tokens.colors.bg

    Component.onCompleted: SignIn.screenOpened()
    Component.onDestruction: SignIn.screenClosed()

    Connections {
        target: SignIn
        function onResetConfirmationRequested(question: string) {
            resetDialog.question = question
            resetDialog.open()
        }
        function onFormOpenChanged() {
            if (SignIn.formOpen)
                (SignIn.createMode ? nameField : emailField).forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    ShowcasePanel {
        id: showcase
        x: Tokens.space.sm
        y: Tokens.space.sm
        width: screen.wide ? Math.round(screen.width * 0.5) - Tokens.space.sm : 0
        height: screen.height - 2 * Tokens.space.sm
        visible: screen.wide
    }

    Item {
        id: formSide
        x: screen.wide ? showcase.x + showcase.width : 0
        width: screen.width - x
        height: screen.height

        Row {
            id: topBar
            // Painted over the scrolled form; first in the tab order, as it is on screen.
            z: 1
            anchors.right: parent.right
            anchors.rightMargin: Tokens.space.xl
            y: Tokens.space.lg
            spacing: Tokens.space.xxs

            ThemeButton {
                objectName: "themeButton"
                anchors.verticalCenter: parent.verticalCenter
            }
            LanguageButton {
                objectName: "languageButton"
                anchors.verticalCenter: parent.verticalCenter
            }
        }

        Flickable {
            id: scroller

            readonly property int topSpace: topBar.y + topBar.height + Tokens.space.md
            readonly property int bottomSpace: Tokens.space.xxl

            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, topSpace + form.height + bottomSpace)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            T.ScrollBar.vertical: ScrollBar {}

            Column {
                id: form
                x: Math.round((scroller.width - width) / 2)
                y: Math.max(scroller.topSpace, Math.round((scroller.height - height) / 2))
                width: Math.min(screen.formWidth, scroller.width - 2 * Tokens.space.xxl)
                spacing: Tokens.space.lg

                ProductMark {
                    visible: !screen.wide
                }

                Column {
                    width: parent.width
                    spacing: Tokens.space.xs

                    Label {
                        objectName: "signInTitle"
                        width: parent.width
                        variant: "display"
                        text: SignIn.createMode ? qsTranslate("login", "createAccount") : qsTranslate("login", "welcomeBack")
                        Accessible.role: Accessible.Heading
                    }
                    Label {
                        width: parent.width
                        variant: "bodyLarge"
                        tone: "muted"
                        text: SignIn.createMode ? qsTranslate("login", "getStarted") : qsTranslate("login", "signInToContinue")
                    }
                }

                Column {
                    width: parent.width
                    spacing: Tokens.space.xs
                    visible: SignIn.errorText.length > 0 || SignIn.successText.length > 0

                    MessageBox {
                        id: errorLine
                        objectName: "errorLine"
                        tone: "danger"
                        iconName: "exclamation-triangle-fill"
                        text: SignIn.errorText
                    }
                    MessageBox {
                        id: successLine
                        objectName: "successLine"
                        tone: "success"
                        iconName: "check-circle-fill"
                        text: SignIn.successText
                    }
                }

                Column {
                    width: parent.width
                    spacing: Tokens.space.sm

                    Button {
                        id: microsoftButton
                        objectName: "microsoftButton"
                        width: parent.width
                        size: "large"
                        iconName: "microsoft"
                        text: SignIn.createMode ? qsTranslate("login", "signUpWithMicrosoft") : qsTranslate("login", "signInWithMicrosoft")
                        enabled: SignIn.ssoEnabled
                        onClicked: SignIn.signInWithMicrosoft()
                    }

                    // A sign-in in the browser can be given up at once instead of waiting
                    // out its time limit with every button off.
                    Item {
                        objectName: "browserWait"
                        width: parent.width
                        height: visible ? Math.max(cancelSsoButton.implicitHeight, waitingText.implicitHeight) : 0
                        visible: SignIn.ssoBusy

                        Spinner {
                            id: waitingSpinner
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            size: Tokens.layout.icon
                        }
                        Label {
                            id: waitingText
                            anchors.left: waitingSpinner.right
                            anchors.leftMargin: Tokens.space.sm
                            anchors.right: cancelSsoButton.left
                            anchors.rightMargin: Tokens.space.sm
                            anchors.verticalCenter: parent.verticalCenter
                            variant: "small"
                            tone: "subtle"
                            elide: Text.ElideRight
                            text: qsTranslate("login", "waitingForBrowser")
                        }
                        Button {
                            id: cancelSsoButton
                            objectName: "cancelSsoButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTranslate("common", "cancel")
                            Accessible.name: qsTranslate("common", "cancel")
                            onClicked: SignIn.cancelSignIn()
                        }
                    }

                    Item {
                        width: parent.width
                        height: Tokens.type.lineHeight("small") + Tokens.space.xs

                        Divider {
                            anchors.verticalCenter: parent.verticalCenter
                            width: (parent.width - dividerText.width) / 2 - Tokens.space.sm
                        }
                        Label {
                            id: dividerText
                            anchors.centerIn: parent
                            variant: "small"
                            tone: "subtle"
                            text: SignIn.createMode ? qsTranslate("login", "orSignUpWith") : qsTranslate("login", "orContinueWith")
                        }
                        Divider {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: (parent.width - dividerText.width) / 2 - Tokens.space.sm
                        }
                    }

                    // Side by side while both labels fit; one above the other for long ones.
                    Grid {
                        id: altButtons

                        readonly property int half: (width - columnSpacing) / 2
                        readonly property bool sideBySide: Math.max(passwordButton.implicitWidth, appleButton.implicitWidth) <= half

                        width: parent.width
                        columns: sideBySide ? 2 : 1
                        columnSpacing: Tokens.space.sm
                        rowSpacing: Tokens.space.sm

                        Button {
                            id: passwordButton
                            objectName: "passwordButton"
                            width: altButtons.sideBySide ? altButtons.half : altButtons.width
                            size: "large"
                            leftPadding: Tokens.space.sm
                            rightPadding: Tokens.space.sm
                            iconName: "key"
                            text: SignIn.createMode ? qsTranslate("login", "signUpWithPassword") : qsTranslate("login", "signInWithPassword")
                            checked: SignIn.formOpen
                            Accessible.checkable: true
                            Accessible.checked: SignIn.formOpen
                            onClicked: SignIn.toggleForm()
                        }
                        Button {
                            id: appleButton
                            objectName: "appleButton"
                            width: altButtons.sideBySide ? altButtons.half : altButtons.width
                            size: "large"
                            leftPadding: Tokens.space.sm
                            rightPadding: Tokens.space.sm
                            iconName: "apple"
                            text: SignIn.createMode ? qsTranslate("login", "signUpWithApple") : qsTranslate("login", "signInWithApple")
                            enabled: SignIn.ssoEnabled
                            onClicked: SignIn.signInWithApple()
                        }
                    }
                }

                Column {
                    id: passwordForm
                    objectName: "passwordForm"
                    width: parent.width
                    spacing: Tokens.space.sm
                    visible: SignIn.formOpen

                    // Enter anywhere in the form sends it, as in a web form. Fields let the key
                    // through; buttons and links keep it for themselves.
                    Keys.onReturnPressed: screen.submit()
                    Keys.onEnterPressed: screen.submit()

                    Row {
                        width: parent.width
                        spacing: Tokens.space.sm
                        visible: SignIn.createMode

                        TextField {
                            id: nameField
                            objectName: "nameField"
                            width: (parent.width - parent.spacing) / 2
                            label: qsTranslate("login", "fullName")
                            text: SignIn.name
                            onTextEdited: SignIn.name = text
                        }
                        TextField {
                            objectName: "companyField"
                            width: (parent.width - parent.spacing) / 2
                            label: qsTranslate("login", "company")
                            placeholderText: qsTranslate("login", "optional")
                            text: SignIn.company
                            onTextEdited: SignIn.company = text
                        }
                    }

                    TextField {
                        id: emailField
                        objectName: "emailField"
                        width: parent.width
                        label: qsTranslate("login", "email")
                        placeholderText: qsTranslate("common", "emailPlaceholder")
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        text: SignIn.email
                        onTextEdited: SignIn.email = text
                    }

                    Row {
                        width: parent.width
                        spacing: Tokens.space.sm

                        TextField {
                            id: passwordField
                            objectName: "passwordField"
                            width: SignIn.createMode ? (parent.width - parent.spacing) / 2 : parent.width
                            label: qsTranslate("login", "password")
                            password: true
                            revealText: qsTranslate("login", "show")
                            concealText: qsTranslate("login", "hide")
                            text: SignIn.password
                            onTextEdited: SignIn.password = text
                        }
                        TextField {
                            id: repeatField
                            objectName: "repeatField"
                            width: (parent.width - parent.spacing) / 2
                            visible: SignIn.createMode
                            label: qsTranslate("login", "confirmPassword")
                            password: true
                            revealText: qsTranslate("login", "show")
                            concealText: qsTranslate("login", "hide")
                            text: SignIn.passwordRepeat
                            onTextEdited: SignIn.passwordRepeat = text
                        }
                    }

                    Item {
                        width: parent.width
                        height: Math.max(rememberBox.implicitHeight, forgotLink.implicitHeight)
                        visible: !SignIn.createMode

                        CheckBox {
                            id: rememberBox
                            objectName: "rememberBox"
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTranslate("login", "rememberMe")
                            checked: SignIn.rememberMe
                            onToggled: SignIn.rememberMe = checked
                        }
                        LinkButton {
                            id: forgotLink
                            objectName: "forgotLink"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTranslate("login", "forgotPassword")
                            onClicked: SignIn.forgotPassword()
                        }
                    }

                    // The links wrap under each other, never under the box.
                    Row {
                        width: parent.width
                        spacing: Tokens.space.xxs
                        visible: SignIn.createMode

                        CheckBox {
                            id: termsBox
                            objectName: "termsBox"
                            text: qsTranslate("login", "acceptTerms")
                            checked: SignIn.termsAccepted
                            onToggled: SignIn.termsAccepted = checked
                        }
                        Flow {
                            width: parent.width - termsBox.width - parent.spacing
                            spacing: Tokens.space.xxs

                            LinkButton {
                                objectName: "termsLink"
                                height: termsBox.height
                                variant: "body"
                                text: qsTranslate("login", "termsOfService")
                                onClicked: screen.openLegal("terms")
                            }
                            Label {
                                height: termsBox.height
                                text: qsTranslate("login", "and")
                            }
                            LinkButton {
                                objectName: "privacyLink"
                                height: termsBox.height
                                variant: "body"
                                text: qsTranslate("login", "privacyPolicy")
                                onClicked: screen.openLegal("privacy")
                            }
                        }
                    }

                    Button {
                        id: submitButton
                        objectName: "submitButton"

                        readonly property int spinnerSpace: SignIn.busy ? busySpinner.width + Tokens.space.xs : 0

                        width: parent.width
                        size: "large"
                        kind: "primary"
                        text: SignIn.busy
                              ? (SignIn.createMode ? qsTranslate("login", "creatingAccount") : qsTranslate("login", "loggingIn"))
                              : (SignIn.createMode ? qsTranslate("login", "signup") : qsTranslate("login", "login"))
                        enabled: !SignIn.busy
                        // The spinner sits before the text; the extra left padding keeps both centred.
                        leftPadding: Tokens.space.lg + spinnerSpace
                        onClicked: screen.submit()

                        Spinner {
                            id: busySpinner
                            x: submitButton.leftPadding + (submitButton.availableWidth - submitButton.implicitContentWidth) / 2
                               - width - Tokens.space.xs
                            anchors.verticalCenter: parent.verticalCenter
                            size: 14
                            color: Tokens.colors.textOnAccent
                            visible: SignIn.busy
                            text: submitButton.text
                        }
                    }
                }

                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Tokens.space.xxs + 2

                    Label {
                        anchors.verticalCenter: parent.verticalCenter
                        tone: "muted"
                        text: SignIn.createMode ? qsTranslate("login", "haveAccount") : qsTranslate("login", "noAccount")
                    }
                    LinkButton {
                        objectName: "switchModeLink"
                        anchors.verticalCenter: parent.verticalCenter
                        variant: "body"
                        text: SignIn.createMode ? qsTranslate("login", "signInNow") : qsTranslate("login", "signUpNow")
                        onClicked: SignIn.switchMode()
                    }
                }
            }
        }
    }

    LegalDialog {
        id: legalDialog
        objectName: "legalDialog"
    }

    Dialog {
        id: resetDialog
        objectName: "resetDialog"

        property string question

        title: qsTranslate("login", "forgotPassword")
        closeText: qsTranslate("common", "close")
        onAccepted: SignIn.confirmPasswordReset()

        Label {
            width: parent.width
            variant: "bodyLarge"
            tone: "muted"
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            text: resetDialog.question
        }

        actions: [
            Button {
                text: qsTranslate("common", "no")
                onClicked: resetDialog.reject()
            },
            Button {
                objectName: "resetYes"
                kind: "primary"
                text: qsTranslate("common", "yes")
                onClicked: resetDialog.accept()
            }
        ]
    }

    // The feedback line on a soft tinted box, so it reads as a message, not as form text.
    component MessageBox: Rectangle {
        id: box

        property string text
        property string tone
        property string iconName

        width: parent ? parent.width : 0
        implicitHeight: message.implicitHeight + 2 * Tokens.space.sm
        radius: Tokens.radius.card
        color: Tokens.toneSoft(tone)
        visible: text.length > 0
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text

        Icon {
            x: Tokens.space.sm
            y: Tokens.space.sm + (Tokens.type.lineHeight("body") - height) / 2
            name: box.iconName
            color: Tokens.toneColor(box.tone)
        }
        Label {
            id: message
            x: Tokens.space.sm + Tokens.layout.icon + Tokens.space.xs
            y: Tokens.space.sm
            width: box.width - x - Tokens.space.sm
            text: box.text
            tone: box.tone
            wrapMode: Text.Wrap
            elide: Text.ElideNone
        }
    }
}
