/*
 * Maps a menu or tray entry id to the route the client should receive: a kind ("navigate-to" or
 * "app-action"), its argument, and a flag. The flag is true for every entry except toggle_sidebar
 * and command_palette. Several ids share one route; for example, nav_inbox and tray_inbox both
 * lead to /inbox, and nav_agents, nav_ai_settings and tray_nav_agents all lead to /agents.
 */
#include "menuroutes.h"

#include <QHash>

namespace velko {

MenuRoute menuRoute(const QString &entryId)
{
    static const QString navigate = QStringLiteral("navigate-to");
    static const QString action = QStringLiteral("app-action");
    // Built once, on the first call; C++ initialises function-local statics once, even when
    // several threads call at the same time.
    static const QHash<QString, MenuRoute> table = {
        {QStringLiteral("nav_dashboard"), {navigate, QStringLiteral("/dashboard"), true}},
        {QStringLiteral("nav_inbox"), {navigate, QStringLiteral("/inbox"), true}},
        {QStringLiteral("tray_inbox"), {navigate, QStringLiteral("/inbox"), true}},
        {QStringLiteral("nav_tasks"), {navigate, QStringLiteral("/tasks"), true}},
        {QStringLiteral("tray_tasks"), {navigate, QStringLiteral("/tasks"), true}},
        {QStringLiteral("nav_calendar"), {navigate, QStringLiteral("/calendar"), true}},
        {QStringLiteral("nav_deals"), {navigate, QStringLiteral("/deals"), true}},
        {QStringLiteral("nav_agents"), {navigate, QStringLiteral("/agents"), true}},
        {QStringLiteral("nav_ai_settings"), {navigate, QStringLiteral("/agents"), true}},
        {QStringLiteral("tray_nav_agents"), {navigate, QStringLiteral("/agents"), true}},
        {QStringLiteral("nav_knowledge"), {navigate, QStringLiteral("/knowledge"), true}},
        {QStringLiteral("nav_settings"), {navigate, QStringLiteral("/settings"), true}},
        {QStringLiteral("tray_nav_settings"), {navigate, QStringLiteral("/settings"), true}},
        {QStringLiteral("nav_guides"), {navigate, QStringLiteral("/guides"), true}},
        {QStringLiteral("new_draft"), {action, QStringLiteral("new-draft"), true}},
        {QStringLiteral("check_for_updates"), {action, QStringLiteral("check-for-updates"), true}},
        {QStringLiteral("toggle_sidebar"), {action, QStringLiteral("toggle-sidebar"), false}},
        {QStringLiteral("command_palette"), {action, QStringLiteral("command-palette"), false}},
        {QStringLiteral("tray_open"), {QString(), QString(), true}},
    };
    // An unknown id gives a default-constructed MenuRoute; tray_open also carries an empty kind
    // and argument, so an empty kind alone does not show that the id was unknown.
    return table.value(entryId);
}

} // namespace velko
