import QtQuick
import Velko.Core
import Velko.Ui
import Velko.Work

// The industry selector in a dialog; a choice is saved at once.
Dialog {
    id: dialog
    objectName: "dealsIndustryDialog"

    readonly property string language: Language.language
    title: { dialog.language; return qsTranslate("industries", "selectorTitle"); }
    closeText: { dialog.language; return qsTranslate("deals", "settings.close"); }
    size: "medium"

    IndustrySelector {
        width: parent.width
        current: Deals.industry
        onChosen: (id) => {
            Deals.setIndustry(id);
            dialog.close();
        }
    }
}
