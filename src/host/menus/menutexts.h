#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <array>

namespace velko {

// The 22 labels from which the application menu and the tray menu are built. The client
// sends them in the user's language; the host starts with the Danish ones.
struct MenuTexts
{
    enum Field {
        Settings, AiSettings, CheckForUpdates, File, NewDraft, Edit, View, Dashboard, Inbox,
        Tasks, Calendar, Deals, AiControl, Knowledge, ToggleSidebar, Search, Window, Help,
        OpenApp, NoEmails, NoDrafts, AgentsLoading,
        FieldCount
    };

    std::array<QString, FieldCount> values;

    [[nodiscard]] const QString &operator[](Field f) const { return values[f]; }

    // Wire names of the fields, in order.
    [[nodiscard]] static const QStringList &fieldNames();
    [[nodiscard]] static MenuTexts danish();
    // Reads a record that has already been checked to carry every field as text.
    [[nodiscard]] static MenuTexts fromJson(const QJsonObject &record);
};

} // namespace velko
