/*
 * Maps MenuTexts fields to their wire names and default labels purely by position. The names list
 * and the Danish label list must follow the Field enum's order: fromJson reads field i from the
 * name at index i, so a misordered entry silently puts one label under another field.
 */
#include "menutexts.h"

namespace velko {

// Built once, on first use. It must hold FieldCount entries in enum order.
const QStringList &MenuTexts::fieldNames()
{
    static const QStringList names = {
        QStringLiteral("settings"), QStringLiteral("aiSettings"), QStringLiteral("checkForUpdates"),
        QStringLiteral("file"), QStringLiteral("newDraft"), QStringLiteral("edit"), QStringLiteral("view"),
        QStringLiteral("dashboard"), QStringLiteral("inbox"), QStringLiteral("tasks"), QStringLiteral("calendar"),
        QStringLiteral("deals"), QStringLiteral("aiControl"), QStringLiteral("knowledge"),
        QStringLiteral("toggleSidebar"), QStringLiteral("search"), QStringLiteral("window"), QStringLiteral("help"),
        QStringLiteral("openApp"), QStringLiteral("noEmails"), QStringLiteral("noDrafts"),
        QStringLiteral("agentsLoading"),
    };
    return names;
}

// Labels follow the enum order: Settings first, AgentsLoading last.
MenuTexts MenuTexts::danish()
{
    return MenuTexts{{
        QStringLiteral("Indstillinger…"), QStringLiteral("AI-indstillinger…"),
        QStringLiteral("Søg efter opdateringer…"), QStringLiteral("Arkiv"), QStringLiteral("Ny kladde"),
        QStringLiteral("Rediger"), QStringLiteral("Oversigt"), QStringLiteral("Dashboard"),
        QStringLiteral("Indbakke"), QStringLiteral("Opgaver"), QStringLiteral("Kalender"), QStringLiteral("Deals"),
        QStringLiteral("AI Kontrolcenter"), QStringLiteral("Vidensbase"), QStringLiteral("Vis/skjul sidebar"),
        QStringLiteral("Søg…"), QStringLiteral("Vindue"), QStringLiteral("Hjælp"), QStringLiteral("Åbn Velko"),
        QStringLiteral("Ingen ventende emails"), QStringLiteral("Ingen kladder klar"),
        QStringLiteral("Agenter: indlæser…"),
    }};
}

// A missing or non-string member turns into an empty label through QJsonValue::toString, not an
// error. Validating the record is left to the caller.
MenuTexts MenuTexts::fromJson(const QJsonObject &record)
{
    MenuTexts texts;
    const QStringList &names = fieldNames();
    for (int i = 0; i < FieldCount; ++i)
        texts.values[size_t(i)] = record.value(names[i]).toString();
    return texts;
}

} // namespace velko
