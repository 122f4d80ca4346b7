import QtQuick
import Velko.Core
import Velko.Ui

// Cycles the colour theme light → dark → system. The icon shows the current choice, the
// tooltip where the next click leads.
IconButton {
    iconName: Theme.theme === "light" ? "sun" : Theme.theme === "dark" ? "moon" : "circle-half"
    text: qsTranslate("pageHeader", "theme.switchTo")
              .replace("{theme}", qsTranslate("pageHeader", "theme." + Theme.nextTheme).toLowerCase())
    onClicked: Theme.cycle()
}
