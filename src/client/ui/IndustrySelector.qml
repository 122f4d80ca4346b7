pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Velko.Core

// The industry picker every screen shares: a nudge while none is chosen, a search over
// the labels and descriptions, "no industry" first, then the four groups in order.
// Reports the chosen id ("" for none) through `chosen`.
ColumnLayout {
    id: selector

    property string current
    property bool showNudge: true
    property string query
    signal chosen(string id)

    readonly property string language: Language.language
    readonly property var groups: [
        { key: "trades", label: "groupTrades" }, { key: "professional", label: "groupProfessional" },
        { key: "field_service", label: "groupFieldService" }, { key: "other", label: "groupOther" }
    ]
    readonly property var table: [
        { id: "construction", group: "trades", color: "#f59e0b" }, { id: "carpentry", group: "trades", color: "#b45309" },
        { id: "plumbing", group: "trades", color: "#0891b2" }, { id: "electrician", group: "trades", color: "#eab308" },
        { id: "painting", group: "trades", color: "#ec4899" }, { id: "it_consulting", group: "professional", color: "#6366f1" },
        { id: "accounting", group: "professional", color: "#059669" }, { id: "legal", group: "professional", color: "#7c3aed" },
        { id: "marketing", group: "professional", color: "#e11d48" }, { id: "design", group: "professional", color: "#d946ef" },
        { id: "photography", group: "professional", color: "#8b5cf6" }, { id: "cleaning", group: "field_service", color: "#14b8a6" },
        { id: "gardening", group: "field_service", color: "#16a34a" }, { id: "transport", group: "field_service", color: "#64748b" },
        { id: "automotive", group: "field_service", color: "#dc2626" }, { id: "healthcare", group: "other", color: "#ef4444" },
        { id: "retail", group: "other", color: "#2563eb" }, { id: "food_service", group: "other", color: "#ea580c" },
        { id: "real_estate", group: "other", color: "#0d9488" }, { id: "education", group: "other", color: "#4f46e5" },
        { id: "finance", group: "other", color: "#0369a1" }, { id: "manufacturing", group: "other", color: "#78716c" }
    ]

    function tr(key: string): string {
        selector.language;
        const text = qsTranslate("industries", key);
        return text === key && key.endsWith("Desc") ? "" : text;
    }
    function matches(entry: var): bool {
        const needle = selector.query.trim().toLowerCase();
        return needle.length === 0 || tr(entry.id).toLowerCase().indexOf(needle) >= 0
               || tr(entry.id + "Desc").toLowerCase().indexOf(needle) >= 0;
    }
    // The shown entries as rows: group headers and industries, groups without a match left out.
    readonly property var rows: {
        selector.language;
        const out = [{ header: false, id: "", label: tr("selectorNone"), color: "", description: tr("selectorNoneHint") }];
        for (const group of selector.groups) {
            const found = selector.table.filter(e => e.group === group.key && selector.matches(e));
            if (found.length === 0)
                continue;
            out.push({ header: true, id: group.key, label: tr(group.label) });
            for (const e of found)
                out.push({ header: false, id: e.id, label: tr(e.id), color: e.color, description: tr(e.id + "Desc") });
        }
        return out;
    }

    spacing: Tokens.space.sm

    Banner {
        objectName: "industryNudge"
        Layout.fillWidth: true
        visible: selector.showNudge && selector.current.length === 0
        tone: "info"
        text: selector.tr("selectorNudge")
    }
    TextField {
        objectName: "industrySearch"
        Layout.fillWidth: true
        iconName: "search"
        placeholderText: selector.tr("selectorSearch")
        text: selector.query
        onTextEdited: selector.query = text
    }
    ListView {
        objectName: "industryList"
        Layout.fillWidth: true
        Layout.preferredHeight: 360
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: selector.rows
        T.ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: row
            required property var modelData
            width: ListView.view.width
            height: row.modelData.header ? heading.implicitHeight : entry.implicitHeight
            Label {
                id: heading
                visible: row.modelData.header
                topPadding: Tokens.space.sm
                bottomPadding: Tokens.space.xxs
                text: row.modelData.label
                variant: "caption"
                tone: "muted"
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ListRow {
                id: entry
                visible: !row.modelData.header
                width: parent.width
                objectName: row.modelData.header ? "" : "industry_" + (row.modelData.id.length > 0 ? row.modelData.id : "none")
                title: row.modelData.header ? "" : row.modelData.label
                subtitle: row.modelData.header ? "" : row.modelData.description
                selected: !row.modelData.header && row.modelData.id === selector.current
                iconName: row.modelData.id.length > 0 ? "briefcase" : "circle"
                Accessible.name: row.modelData.label
                onClicked: selector.chosen(row.modelData.id)
            }
        }
    }
}
