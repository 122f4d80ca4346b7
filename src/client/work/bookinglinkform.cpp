/*
 * Holds the state of the form that creates or edits one booking link, and turns it into a create
 * or update request. openNew or openEdit fills the fields. The setters change them one at a time.
 * submit checks the form, builds the body with body() and starts the send coroutine. send marks
 * the form busy, sends the request and then closes the form on success or keeps it open with the
 * service's error. Every state change is announced through the single changed signal, and saved
 * follows only a successful request.
 */
#include "bookinglinkform.h"

#include <QLoggingCategory>
#include <QPointer>

#include "api.h"
#include "bookingrules.h"
#include "i18n/dictionaries.h"

using namespace Qt::Literals::StringLiterals;

// Defines the same "velko.bookings" category string as the other bookings files, under its own
// function name.
Q_LOGGING_CATEGORY(lcBookingForm, "velko.bookings")

namespace velko {

BookingLinkForm::BookingLinkForm(Api *api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
}

// Clears every field so that nothing from an earlier link carries over. m_busy is not reset here.
void BookingLinkForm::openNew(const QString &handle)
{
    m_open = true;
    m_editingId.clear();
    m_name.clear();
    m_slug.clear();
    m_description.clear();
    m_location.clear();
    m_integrationId.clear();
    // Sets the same default length used by openEdit and the link data when no duration is given.
    m_duration = 30;
    m_handle = handle;
    m_error.clear();
    Q_EMIT changed();
}

// Calls openNew first, so that any key missing from fields falls back to the new-link defaults and
// the old error is cleared. For example, {"name":"Intro","duration_minutes":45} gives name
// "Intro", slug "" and duration 45. changed is emitted twice: once inside openNew and once here.
void BookingLinkForm::openEdit(const QString &handle, const QString &id, const QJsonObject &fields)
{
    openNew(handle);
    m_editingId = id;
    m_name = fields.value("name"_L1).toString();
    m_slug = fields.value("slug"_L1).toString();
    m_description = fields.value("description"_L1).toString();
    m_location = fields.value("location"_L1).toString();
    // A missing or non-numeric duration becomes 30.
    m_duration = fields.value("duration_minutes"_L1).toInt(30);
    m_integrationId = fields.value("calendar_integration_id"_L1).toString();
    Q_EMIT changed();
}

// The guard keeps a second close from emitting changed again. The field values are kept.
void BookingLinkForm::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT changed();
}

// Each setter emits changed only when the value really differs. This stops a QML binding that
// writes back the same value from firing again.
void BookingLinkForm::setName(const QString &v) { if (v != m_name) { m_name = v; Q_EMIT changed(); } }
void BookingLinkForm::setSlug(const QString &v) { if (v != m_slug) { m_slug = v; Q_EMIT changed(); } }
void BookingLinkForm::setDescription(const QString &v) { if (v != m_description) { m_description = v; Q_EMIT changed(); } }
void BookingLinkForm::setDuration(int v) { if (v != m_duration) { m_duration = v; Q_EMIT changed(); } }
void BookingLinkForm::setLocation(const QString &v) { if (v != m_location) { m_location = v; Q_EMIT changed(); } }
void BookingLinkForm::setIntegrationId(const QString &v) { if (v != m_integrationId) { m_integrationId = v; Q_EMIT changed(); } }

// Normalises the typed slug before checking it. For example, " Team Møde 2 " trims to "Team Møde
// 2" and becomes "team-m-de-2". A slug of "ÆØÅ" becomes "---", which has no letter or digit, so
// nullopt is returned.
std::optional<QJsonObject> BookingLinkForm::body() const
{
    const QString slug = bookings::slugFrom(m_slug.trimmed());
    if (!bookings::slugUsable(slug))
        return std::nullopt;
    QJsonObject body{{u"name"_s, m_name.trimmed()}, {u"slug"_s, slug}, {u"duration_minutes"_s, m_duration}};
    // Blank optional fields are left out of the body entirely rather than sent as empty strings.
    if (!m_description.trimmed().isEmpty())
        body.insert(u"description"_s, m_description.trimmed());
    if (!m_location.trimmed().isEmpty())
        body.insert(u"location"_s, m_location.trimmed());
    // An empty integration id is omitted, which leaves the calendar choice to the service.
    if (!m_integrationId.isEmpty())
        body.insert(u"calendar_integration_id"_s, m_integrationId);
    return body;
}

// canSubmit already blocks a blank name or slug and a second submit while busy. A slug that is
// non-blank but has no letter or digit only fails later, in body().
void BookingLinkForm::submit()
{
    if (!canSubmit())
        return;
    const auto request = body();
    if (!request) {
        m_error = i18n::text(u"bookings"_s, u"form.slugInvalid"_s, u"da");
        Q_EMIT changed();
        return;
    }
    // Starts the coroutine and does nothing on completion, because send itself updates the form's
    // state.
    QCoro::connect(send(*request), this, [] {});
}

// The body is taken by value, so it lives in the coroutine frame across the co_await.
QCoro::Task<> BookingLinkForm::send(QJsonObject body)
{
    // Guards against the form being destroyed while the request is pending. Members are touched
    // only after self is checked.
    const QPointer<BookingLinkForm> self(this);
    // Setting busy makes canSubmit false, so further submits are ignored until the answer arrives.
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    ApiResult answer;
    // An empty editing id means a new link, so it is created. Otherwise the link with that id is
    // updated.
    if (m_editingId.isEmpty())
        answer = co_await m_api->createBookingLink(body);
    else
        answer = co_await m_api->updateBookingLink(m_editingId, body);
    if (!self)
        co_return;
    m_busy = false;
    if (!answer.ok) {
        // The form stays with the service's reason (a taken slug, for one).
        qCInfo(lcBookingForm).noquote() << "[Bookings] link not saved:" << answer.error;
        m_error = answer.error;
        Q_EMIT changed();
        co_return;
    }
    // Closes the form before emitting saved, so a listener that reloads already sees it closed.
    m_open = false;
    Q_EMIT changed();
    Q_EMIT saved();
}

} // namespace velko
