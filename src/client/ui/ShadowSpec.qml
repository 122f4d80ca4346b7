import QtQml

// One elevation step: how far the shadow reaches, how far it drops and how dark it is.
QtObject {
    property int blur
    property int offsetY
    property real opacity
}
