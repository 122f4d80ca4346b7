#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

#include "bookinglinkform.h"

namespace velko {

class Api;
class BookingSettings;
class BookingsData;
class CacheStorage;
class Router;

// The Bookings screen as QML sees it. Its parts:
//   BookingsData     links, integrations, upcoming meetings, assistant state, the week
//   BookingSettings  the assistant's switches (saved after a pause) and the week editor
//   BookingLinkForm  the create and edit form
// and what ties them: the link cards, copying and opening, deleting, the highlighted link.
class BookingsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::BookingLinkForm *form READ form CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList links READ links NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
    Q_PROPERTY(QVariantList upcoming READ upcoming NOTIFY changed)
    Q_PROPERTY(QVariantList integrations READ integrations NOTIFY changed)
    Q_PROPERTY(QStringList integrationLabels READ integrationLabels NOTIFY changed)
    Q_PROPERTY(bool assistantOn READ assistantOn NOTIFY changed)
    Q_PROPERTY(bool autoSuggest READ autoSuggest WRITE setAutoSuggest NOTIFY settingsChanged)
    Q_PROPERTY(bool reminders READ reminders WRITE setReminders NOTIFY settingsChanged)
    Q_PROPERTY(bool savingSwitches READ savingSwitches NOTIFY settingsChanged)
    Q_PROPERTY(bool editorOpen READ editorOpen NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList week READ week NOTIFY settingsChanged)
    Q_PROPERTY(QVariantList presets READ presets NOTIFY settingsChanged)
    Q_PROPERTY(QString highlightedId READ highlightedId NOTIFY highlightChanged)

public:
    struct Deps {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;
        Router *router = nullptr;
        std::function<QDateTime()> now;
        std::function<bool(const QUrl &)> openExternally;
        std::function<void(const QString &)> copyText;
    };
    explicit BookingsController(Deps deps, QObject *parent = nullptr);
    ~BookingsController() override;

    [[nodiscard]] BookingLinkForm *form() const { return m_form.get(); }
    [[nodiscard]] bool loading() const;
    [[nodiscard]] QVariantList links() const;
    [[nodiscard]] int activeCount() const;
    [[nodiscard]] QVariantList upcoming() const;
    [[nodiscard]] QVariantList integrations() const;
    // The choices of the form's calendar field: "Vælg automatisk", then each integration.
    [[nodiscard]] QStringList integrationLabels() const;
    // -1 for none (the service chooses).
    Q_INVOKABLE int integrationIndex(const QString &id) const;
    Q_INVOKABLE QString integrationIdAt(int index) const;
    [[nodiscard]] bool assistantOn() const;
    [[nodiscard]] bool autoSuggest() const;
    [[nodiscard]] bool reminders() const;
    [[nodiscard]] bool savingSwitches() const;
    [[nodiscard]] bool editorOpen() const { return m_editorOpen; }
    [[nodiscard]] QVariantList week() const;
    [[nodiscard]] QVariantList presets() const;
    [[nodiscard]] QString highlightedId() const { return m_highlightedId; }
    [[nodiscard]] BookingSettings &settings() const { return *m_settings; }
    void setAutoSuggest(bool on);
    void setReminders(bool on);

    // Entered with the route's `link` (from the activity screen): that card is highlighted.
    Q_INVOKABLE void enter();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleEditor();
    Q_INVOKABLE void applyPreset(int index);
    Q_INVOKABLE void toggleDay(int day);
    Q_INVOKABLE void stepStart(int day);
    Q_INVOKABLE void stepEnd(int day);
    Q_INVOKABLE void saveAvailability();
    Q_INVOKABLE void copyLink(const QString &id);
    Q_INVOKABLE void openLink(const QString &id);
    Q_INVOKABLE void deleteLink(const QString &id);
    Q_INVOKABLE void openCreate();
    Q_INVOKABLE void openEdit(const QString &id);
    Q_INVOKABLE void back();
    void forget();

Q_SIGNALS:
    void changed();
    void settingsChanged();
    void highlightChanged();

private:
    [[nodiscard]] QString handle() const;

    Deps m_deps;
    std::unique_ptr<BookingsData> m_data;
    std::unique_ptr<BookingSettings> m_settings;
    std::unique_ptr<BookingLinkForm> m_form;
    QString m_copiedId;
    QTimer m_copiedTimer;
    QSet<QString> m_deleting;
    QString m_highlightedId;
    bool m_editorOpen = false;
};

} // namespace velko
