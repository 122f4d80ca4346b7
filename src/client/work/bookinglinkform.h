/*
 * Declares the form object given to QML. QML reads and writes its fields as properties but cannot
 * create it. Each property uses the one changed signal, so any change makes QML re-read all of
 * them, including the derived canSubmit. Only the private send coroutine talks to the Api; saved
 * tells the owner that a request succeeded.
 */
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QCoroTask>
#include <QtQml/qqml.h>

namespace velko {

// Forward declaration only; the form holds a pointer and calls it in the .cpp file.
class Api;

// "Nyt booking-link" and its edit form: the fields, the slug rule, and the create or
// update request; a refusal keeps the form open with the service's reason.
class BookingLinkForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the bookings screen")
    Q_PROPERTY(bool open READ isOpen NOTIFY changed)
    Q_PROPERTY(QString editingId READ editingId NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString slug READ slug WRITE setSlug NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY changed)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY changed)
    Q_PROPERTY(QString integrationId READ integrationId WRITE setIntegrationId NOTIFY changed)
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)

public:
    // The api pointer is stored, and send dereferences it without a check. It must therefore be
    // non-null before submit is called.
    explicit BookingLinkForm(Api *api, QObject *parent = nullptr);

    // Not invokable from QML. The owner opens the form with the handle that is shown alongside the
    // slug.
    void openNew(const QString &handle);
    void openEdit(const QString &handle, const QString &id, const QJsonObject &fields);
    // close and submit are the only methods QML can call. The fields change through the property
    // setters.
    Q_INVOKABLE void close();
    Q_INVOKABLE void submit();

    [[nodiscard]] bool isOpen() const { return m_open; }
    [[nodiscard]] QString editingId() const { return m_editingId; }
    [[nodiscard]] QString name() const { return m_name; }
    [[nodiscard]] QString slug() const { return m_slug; }
    [[nodiscard]] QString description() const { return m_description; }
    [[nodiscard]] int duration() const { return m_duration; }
    [[nodiscard]] QString location() const { return m_location; }
    [[nodiscard]] QString integrationId() const { return m_integrationId; }
    [[nodiscard]] QString handle() const { return m_handle; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool busy() const { return m_busy; }
    // Checks only that the name and slug are not blank after trimming. The slug rule itself is
    // applied later, in body().
    [[nodiscard]] bool canSubmit() const { return !m_busy && !m_name.trimmed().isEmpty() && !m_slug.trimmed().isEmpty(); }
    void setName(const QString &v);
    void setSlug(const QString &v);
    void setDescription(const QString &v);
    void setDuration(int v);
    void setLocation(const QString &v);
    void setIntegrationId(const QString &v);

    // The body sent (nothing when the slug keeps no letter or digit).
    [[nodiscard]] std::optional<QJsonObject> body() const;

Q_SIGNALS:
    void changed();
    // Emitted after a successful create or update, once the form has already closed.
    void saved();

private:
    // The body parameter is a copy, so it stays alive across suspension.
    QCoro::Task<> send(QJsonObject body);

    // Not owned by the form.
    Api *m_api = nullptr;
    bool m_open = false;
    bool m_busy = false;
    // An empty m_editingId marks a new link. m_handle is display-only and never goes into the
    // body. m_error holds the service's reason or the invalid-slug text, and is cleared on open
    // and at each send.
    QString m_editingId, m_name, m_slug, m_description, m_location, m_integrationId, m_handle, m_error;
    // Matches the default that openNew resets to.
    int m_duration = 30;
};

} // namespace velko
