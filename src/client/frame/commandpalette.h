#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace velko {

class LanguageManager;

// The command palette: the entries that match the query (all of them for an empty one),
// in their groups, with one selected. Its texts are Danish, or English when that is the
// interface language. Running an entry asks the frame to act through the signals below and
// closes the palette.
class CommandPalette : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool open READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY queryChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY textsChanged)
    Q_PROPERTY(QString escapeBadge READ escapeBadge CONSTANT)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY queryChanged)
    // [{keys: "↑↓", label: " naviger"}, ...]
    Q_PROPERTY(QVariantList footerHints READ footerHints NOTIFY textsChanged)

public:
    enum Role {
        EntryIdRole = Qt::UserRole + 1,
        LabelRole,
        HintRole,
        GroupRole,      // "ai", "navigation", "quick", "search"
        GroupTitleRole, // for list sections
        SelectedRole,
    };

    static constexpr int InputFocusDelayMs = 50;
    static constexpr int InboxSearchFocusDelayMs = 100;

    explicit CommandPalette(LanguageManager *language = nullptr, QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString query() const { return m_query; }
    // The selection returns to the first entry.
    void setQuery(const QString &query);
    [[nodiscard]] int selectedIndex() const { return m_selected; }
    [[nodiscard]] QString placeholderText() const;
    [[nodiscard]] static QString escapeBadge() { return QStringLiteral("ESC"); }
    // Shown when nothing matches: "Ingen kommandoer matcher" "query".
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] QVariantList footerHints() const;
    // The labels shown, in order (for tests and accessibility).
    [[nodiscard]] QStringList labels() const;

    // Opening clears the query and the selection.
    Q_INVOKABLE void openPalette();
    Q_INVOKABLE void close();
    Q_INVOKABLE void toggle();
    // Arrow keys: through the shown entries, stopping at either end.
    Q_INVOKABLE void moveSelection(int delta);
    // Hovering selects.
    Q_INVOKABLE void hover(int row);
    // Click.
    Q_INVOKABLE void activate(int row);
    // Enter.
    Q_INVOKABLE void runSelected();

Q_SIGNALS:
    void openChanged();
    void queryChanged();
    void selectedIndexChanged();
    void textsChanged();
    void inputFocusRequested();
    void navigateRequested(const QString &path);
    void toggleSidebarRequested();
    void reloadRequested();
    void focusInboxSearchRequested();

private:
    enum class Action { Navigate, ToggleSidebar, Reload, SearchInbox };
    struct Entry
    {
        const char *id;
        const char *danish;
        const char *english;
        const char *hint;
        const char *group;
        Action action;
        const char *path;
    };

    [[nodiscard]] static const QList<Entry> &entries();
    [[nodiscard]] bool english() const;
    [[nodiscard]] QString label(const Entry &entry) const;
    [[nodiscard]] QString groupTitle(const QString &group) const;
    void refilter();
    void select(int row);

    QPointer<LanguageManager> m_language;
    bool m_open = false;
    QString m_query;
    QList<int> m_shown; // indexes into entries()
    int m_selected = 0;
};

} // namespace velko
