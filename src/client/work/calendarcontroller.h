/*
 * The calendar screen's controller as QML binds to it: each non-constant property is read from the
 * controller's own state and refreshed through a small set of notify signals, and the Q_INVOKABLE
 * methods are the screen's actions. It owns its sources, events, form and box model through
 * unique_ptr members, so they live exactly as long as it does. It reaches the API, cache, router
 * and client events only through the raw pointers in Deps. View and header share periodChanged, so
 * a change of view also refreshes the header text. All the laid-out lists and eventCount share
 * layoutChanged.
 */
#pragma once

#include <QDate>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

#include "calendarboxmodel.h"
#include "calendarform.h"
#include "calendarlayout.h"

namespace velko {

// Only pointers to these are held here, so forward declarations suffice and the header does not
// need their includes.
class Api;
class CacheStorage;
class CalendarEvents;
class CalendarSources;
class ClientEvents;
class Router;

// The calendar screen as QML sees it. Its parts:
//   CalendarSources  connected calendars, "Mine kalendere" and their colours
//   CalendarEvents   the shown period's events, numbered loads
//   CalendarForm     "Ny begivenhed": prefill, suggestions, checks, create
// and what ties them: the view and reference date, the laid-out views (calendarlayout),
// the event panel, dragging and the keys.
class CalendarController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::CalendarForm *form READ form CONSTANT)
    Q_PROPERTY(QString view READ view WRITE setView NOTIFY periodChanged)
    Q_PROPERTY(QString header READ header NOTIFY periodChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool noCalendar READ noCalendar NOTIFY sourcesChanged)
    Q_PROPERTY(QVariantList calendars READ calendars NOTIFY sourcesChanged)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(velko::CalendarBoxModel *boxes READ boxes CONSTANT)
    Q_PROPERTY(QVariantList allDayBars READ allDayBars NOTIFY layoutChanged)
    Q_PROPERTY(int allDayRows READ allDayRows NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList monthCells READ monthCells NOTIFY layoutChanged)
    Q_PROPERTY(QVariantList agenda READ agenda NOTIFY layoutChanged)
    Q_PROPERTY(int eventCount READ eventCount NOTIFY layoutChanged)
    Q_PROPERTY(QString miniTitle READ miniTitle NOTIFY miniChanged)
    Q_PROPERTY(QVariantList miniDays READ miniDays NOTIFY miniChanged)
    Q_PROPERTY(QVariantMap selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool panelOpen READ panelOpen NOTIFY selectedChanged)
    Q_PROPERTY(QVariantMap dragPreview READ dragPreview NOTIFY dragChanged)
    Q_PROPERTY(double nowPosition READ nowPosition NOTIFY nowChanged)

public:
    // Collaborators given at construction. The pointers default to null and are plain raw
    // pointers, not held by any unique_ptr here, and the std::function members are empty unless
    // set.
    struct Deps {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;
        Router *router = nullptr;
        ClientEvents *events = nullptr;
        std::function<QString()> language;
        std::function<QDateTime()> now;                 // local
        std::function<bool(const QUrl &)> openExternally;
        int reloadAfterCreateMs = 500;
    };
    // Deps is taken by value, so the caller's copy of the std::function members is left untouched.
    explicit CalendarController(Deps deps, QObject *parent = nullptr);
    // Declared out of line because some unique_ptr members point to types that are only
    // forward-declared here, and their deleters need the complete types where the destructor is
    // defined.
    ~CalendarController() override;

    [[nodiscard]] CalendarForm *form() const { return m_form.get(); }
    // Maps m_view through calendar::viewName, so QML only ever reads one of "day", "week", "month"
    // or "agenda".
    [[nodiscard]] QString view() const { return calendar::viewName(m_view); }
    void setView(const QString &name);
    // Computed on every read from m_view and m_reference, with no cached copy, which is why it
    // shares periodChanged with view.
    [[nodiscard]] QString header() const { return calendar::headerText(m_view, m_reference); }
    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool noCalendar() const;
    [[nodiscard]] QVariantList calendars() const;
    // The day or week view's day headers; their timed events are the boxes.
    [[nodiscard]] QVariantList columns() const { return m_columns; }
    [[nodiscard]] CalendarBoxModel *boxes() const { return m_boxes.get(); }
    [[nodiscard]] QVariantList allDayBars() const { return m_allDayBars; }
    [[nodiscard]] int allDayRows() const { return m_allDayRows; }
    [[nodiscard]] QVariantList monthCells() const { return m_monthCells; }
    [[nodiscard]] QVariantList agenda() const { return m_agenda; }
    // The number of entries in m_visible, narrowed to int for QML.
    [[nodiscard]] int eventCount() const { return int(m_visible.size()); }
    [[nodiscard]] QString miniTitle() const;
    [[nodiscard]] QVariantList miniDays() const;
    [[nodiscard]] QVariantMap selected() const;
    // The panel counts as open exactly while a selection id is held. Both selected and panelOpen
    // notify through selectedChanged, so changing m_selectedId needs that one signal.
    [[nodiscard]] bool panelOpen() const { return !m_selectedId.isEmpty(); }
    [[nodiscard]] QVariantMap dragPreview() const { return m_dragPreview; }
    [[nodiscard]] double nowPosition() const;
    [[nodiscard]] QDate reference() const { return m_reference; }
    // Dereferences m_events without a check, so it relies on that member being set.
    [[nodiscard]] const CalendarEvents &eventsPart() const { return *m_events; }

    Q_INVOKABLE void enter();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void next();
    Q_INVOKABLE void goToday();
    Q_INVOKABLE void openDay(const QString &isoDate);
    Q_INVOKABLE void miniStep(int direction);
    Q_INVOKABLE void toggleCalendar(const QString &key);
    Q_INVOKABLE void openCreate();
    Q_INVOKABLE void openCreateAt(int column, int hour);
    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void closePanel();
    Q_INVOKABLE void openSelected();
    Q_INVOKABLE void deleteSelected();
    // kind: "move", "top", "bottom"; the column under the pointer and the offset in it.
    Q_INVOKABLE void dragTo(const QString &id, const QString &kind, int column, double offsetY, double columnHeight);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();
    // The screen's keys; answers whether it acted. Inside a text field only Escape acts.
    Q_INVOKABLE bool handleKey(int key, int modifiers, bool inTextField);
    Q_INVOKABLE void navigate(const QString &path);
    // The account is gone.
    void forget();
    // Lays the shown events out again (the benchmarks time this).
    void relayout();

Q_SIGNALS:
    void periodChanged();
    void loadingChanged();
    void sourcesChanged();
    void layoutChanged();
    void miniChanged();
    void selectedChanged();
    void dragChanged();
    void nowChanged();
    void createRequested();
    void createFailed(const QString &message);
    void created();

private:
    void reload();
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] QVariantMap eventItem(int index) const;
    [[nodiscard]] const calendar::Event *find(const QString &id) const;
    [[nodiscard]] QDate columnDate(int column) const;

    Deps m_deps;
    std::unique_ptr<CalendarSources> m_sources;
    std::unique_ptr<CalendarEvents> m_events;
    std::unique_ptr<CalendarForm> m_form;
    std::unique_ptr<CalendarBoxModel> m_boxes;
    // Starts in the week view, the same view that calendar::viewFromName falls back to for an
    // unknown name.
    calendar::View m_view = calendar::View::Week;
    QDate m_reference;
    QDate m_miniMonth;
    // Indexes into the events vector, the form the calendarlayout functions take as their visible
    // argument. Its size is what eventCount reports.
    std::vector<int> m_visible;
    QVariantList m_columns, m_allDayBars, m_monthCells, m_agenda;
    int m_allDayRows = 0;
    QString m_selectedId;
    QVariantMap m_dragPreview;
    // Holds a calendar::Slot, a start and end pair such as the one calendar::dragged returns. The
    // optional is empty while no slot is held.
    std::optional<calendar::Slot> m_dragSlot;
    QString m_dragId;
    QTimer m_minute;
    QTimer m_reloadSoon;
    bool m_active = false;
};

} // namespace velko
