/*
 * Filters a fixed table of palette entries by matching the query against the labels in the current
 * language, and exposes the shown rows as a list model with one row selected. m_shown holds
 * indexes into entries(), so every row lookup goes through it. refilter() rebuilds that list and
 * always puts the selection back on row 0. Opening, moving, hovering and running all end in
 * select() or activate(), which turn into signals for the frame.
 */
#include "commandpalette.h"

#include <QTimer>

#include "preferences/language.h"
#include "shortcuts.h"

namespace velko {

const QList<CommandPalette::Entry> &CommandPalette::entries()
{
    // Built once on first use; the order here is the display order. The raw pointers in each Entry
    // refer to string literals, which live as long as the program.
    static const QList<Entry> list{
        {"briefing", "Morning Briefing", "Morning Briefing", "", "ai", Action::Navigate, "/dashboard"},
        {"dashboard", "Gå til Dashboard", "Go to Dashboard", "⌘0", "navigation", Action::Navigate, "/dashboard"},
        {"inbox", "Gå til Indbakke", "Go to Inbox", "⌘1", "navigation", Action::Navigate, "/inbox"},
        {"tasks", "Gå til Handlinger", "Go to Tasks", "⌘2", "navigation", Action::Navigate, "/tasks"},
        {"calendar", "Gå til Kalender", "Go to Calendar", "⌘3", "navigation", Action::Navigate, "/calendar"},
        {"deals", "Gå til Deals", "Go to Deals", "⌘4", "navigation", Action::Navigate, "/deals"},
        {"customers", "Gå til Kunder", "Go to Customers", "", "navigation", Action::Navigate, "/customers"},
        {"agents", "Gå til AI Control Center", "Go to AI Control Center", "⌘5", "navigation", Action::Navigate,
         "/agents"},
        {"knowledge", "Gå til Vidensbase", "Go to Knowledge Base", "⌘7", "navigation", Action::Navigate, "/knowledge"},
        {"settings", "Gå til Indstillinger", "Go to Settings", "⌘,", "navigation", Action::Navigate, "/settings"},
        {"guides", "Hjælp & Guides", "Help & Guides", "", "navigation", Action::Navigate, "/guides"},
        {"toggle-sidebar", "Skjul/vis sidebar", "Hide/show sidebar", "⌘B", "quick", Action::ToggleSidebar, ""},
        {"reload", "Opdater", "Reload", "⌘R", "quick", Action::Reload, ""},
        {"search-emails", "Søg i emails", "Search emails", "/", "search", Action::SearchInbox, "/inbox"},
    };
    return list;
}

CommandPalette::CommandPalette(LanguageManager *language, QObject *parent)
    : QAbstractListModel(parent)
    , m_language(language)
{
    // Filled before any view attaches, so the model starts with every entry for the empty query.
    refilter();
    if (language) {
        // A language switch changes every label the query is matched against, so the model is
        // reset and the shown list rebuilt.
        connect(language, &LanguageManager::languageChanged, this, [this] {
            // The query filters the labels, which now read differently.
            beginResetModel();
            refilter();
            endResetModel();
            Q_EMIT textsChanged();
            Q_EMIT queryChanged();
        });
    }
}

bool CommandPalette::english() const
{
    // Without a language manager, or for any language but "en", the texts are Danish.
    return m_language && m_language->language() == QLatin1String("en");
}

QString CommandPalette::label(const Entry &entry) const
{
    return QString::fromUtf8(english() ? entry.english : entry.danish);
}

QString CommandPalette::groupTitle(const QString &group) const
{
    const bool en = english();
    // Unknown groups fall through to the search title. "Navigation" reads the same in both
    // languages.
    if (group == QLatin1String("ai"))
        return en ? QStringLiteral("AI Actions") : QStringLiteral("AI Handlinger");
    if (group == QLatin1String("navigation"))
        return QStringLiteral("Navigation");
    if (group == QLatin1String("quick"))
        return en ? QStringLiteral("Quick Actions") : QStringLiteral("Hurtige Handlinger");
    return en ? QStringLiteral("Search") : QStringLiteral("Søg");
}

int CommandPalette::rowCount(const QModelIndex &parent) const
{
    // The list is flat: any valid parent has no rows.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant CommandPalette::data(const QModelIndex &index, int role) const
{
    // Indexes from another model, or with a parent, are rejected before m_shown is read.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = entries().at(m_shown.at(index.row()));
    switch (role) {
    case EntryIdRole:
        return QString::fromLatin1(entry.id);
    case LabelRole:
        return label(entry);
    case HintRole:
        return keyHint(QString::fromUtf8(entry.hint));
    case GroupRole:
        return QString::fromLatin1(entry.group);
    case GroupTitleRole:
        return groupTitle(QString::fromLatin1(entry.group));
    case SelectedRole:
        // Compared with the row, so right after a refilter row 0 reports itself selected.
        return index.row() == m_selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> CommandPalette::roleNames() const
{
    return {
        {EntryIdRole, "entryId"}, {LabelRole, "label"},           {HintRole, "hint"},
        {GroupRole, "group"},     {GroupTitleRole, "groupTitle"}, {SelectedRole, "selected"},
    };
}

QString CommandPalette::placeholderText() const
{
    return english() ? QStringLiteral("Type a command or search...")
                     : QStringLiteral("Skriv en kommando eller søg...");
}

QString CommandPalette::emptyText() const
{
    const QString lead = english() ? QStringLiteral("No commands match") : QStringLiteral("Ingen kommandoer matcher");
    // With the query "xyz" in Danish this gives: Ingen kommandoer matcher "xyz".
    return lead + QStringLiteral(" \"") + m_query + QLatin1Char('"');
}

QVariantList CommandPalette::footerHints() const
{
    const bool en = english();
    const auto hint = [](const QString &keys, const QString &label) {
        return QVariantMap{{QStringLiteral("keys"), keys}, {QStringLiteral("label"), label}};
    };
    return {
        hint(QStringLiteral("↑↓"), en ? QStringLiteral(" navigate") : QStringLiteral(" naviger")),
        hint(QStringLiteral("↵"), en ? QStringLiteral(" select") : QStringLiteral(" vælg")),
        hint(QStringLiteral("esc"), en ? QStringLiteral(" close") : QStringLiteral(" luk")),
    };
}

QStringList CommandPalette::labels() const
{
    QStringList out;
    for (int i : m_shown)
        out.append(label(entries().at(i)));
    return out;
}

void CommandPalette::refilter()
{
    m_shown.clear();
    for (int i = 0; i < entries().size(); ++i) {
        // Case-insensitive substring match on the label as shown. An empty query keeps every
        // entry. "gå" keeps the Danish "Gå til" entries but matches no English label.
        if (label(entries().at(i)).contains(m_query, Qt::CaseInsensitive))
            m_shown.append(i);
    }
    // The selection always returns to the first row, even when nothing is shown.
    m_selected = 0;
}

void CommandPalette::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    beginResetModel();
    m_query = query;
    // The old selection is captured so selectedIndexChanged fires only when the refilter actually
    // moved it, e.g. from 3 back to 0.
    const int before = m_selected;
    refilter();
    endResetModel();
    Q_EMIT queryChanged();
    if (before != m_selected)
        Q_EMIT selectedIndexChanged();
}

void CommandPalette::openPalette()
{
    // With an empty query the list is already full, so only the selection returns to row 0.
    // Otherwise the query is cleared and the model reset.
    if (m_query.isEmpty()) {
        select(0);
    } else {
        const int before = m_selected;
        beginResetModel();
        m_query.clear();
        refilter();
        endResetModel();
        Q_EMIT queryChanged();
        if (before != m_selected)
            Q_EMIT selectedIndexChanged();
    }
    if (!m_open) {
        m_open = true;
        Q_EMIT openChanged();
    }
    // The focus request waits InputFocusDelayMs and is dropped if the palette closed in the
    // meantime.
    QTimer::singleShot(InputFocusDelayMs, this, [this] {
        if (m_open)
            Q_EMIT inputFocusRequested();
    });
}

void CommandPalette::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged();
}

void CommandPalette::toggle()
{
    if (m_open)
        close();
    else
        openPalette();
}

void CommandPalette::select(int row)
{
    // Out-of-range rows and the current row are ignored, so repeated hovers over one row emit
    // nothing.
    if (row == m_selected || row < 0 || row >= m_shown.size())
        return;
    const int before = m_selected;
    m_selected = row;
    // The old row is refreshed only while it still lies within the shown rows.
    if (before < m_shown.size())
        Q_EMIT dataChanged(index(before), index(before), {SelectedRole});
    Q_EMIT dataChanged(index(row), index(row), {SelectedRole});
    Q_EMIT selectedIndexChanged();
}

void CommandPalette::moveSelection(int delta)
{
    if (m_shown.isEmpty())
        return;
    // Clamped at both ends: from row 0 a delta of -1 stays at 0, and from the last row +1 stays
    // there.
    select(std::clamp(m_selected + delta, 0, int(m_shown.size()) - 1));
}

void CommandPalette::hover(int row)
{
    select(row);
}

void CommandPalette::runSelected()
{
    // With nothing shown, activate() finds row 0 out of range and does nothing, leaving the
    // palette open.
    activate(m_selected);
}

void CommandPalette::activate(int row)
{
    if (row < 0 || row >= m_shown.size())
        return;
    const Entry &entry = entries().at(m_shown.at(row));
    switch (entry.action) {
    case Action::Navigate:
        Q_EMIT navigateRequested(QString::fromLatin1(entry.path));
        break;
    case Action::ToggleSidebar:
        Q_EMIT toggleSidebarRequested();
        break;
    case Action::Reload:
        Q_EMIT reloadRequested();
        break;
    case Action::SearchInbox:
        Q_EMIT navigateRequested(QString::fromLatin1(entry.path));
        // The inbox must be on screen before its field can take the focus.
        QTimer::singleShot(InboxSearchFocusDelayMs, this, [this] { Q_EMIT focusInboxSearchRequested(); });
        break;
    }
    // Every valid activation closes the palette after its signal has gone out.
    close();
}

} // namespace velko
