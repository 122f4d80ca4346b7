/*
 * Loads and holds the reply panel's writing styles, the user's profile and the reply language from
 * the Api. Each is loaded by a coroutine that checks a QPointer after its await, so a deleted
 * object is never touched. load() starts only what is still missing, while forget() returns
 * everything to its defaults. setReplyLanguage() applies a choice locally at once, then stores it
 * with the service in the background.
 */
#include "replysettings.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

#include "api.h"

using namespace Qt::Literals::StringLiterals;

Q_DECLARE_LOGGING_CATEGORY(lcDraftPanel)

namespace velko {

namespace {

QVariantMap styleEntry(const QJsonObject &style, const QString &group)
{
    const QJsonValue id = style.value("id"_L1);
    // A numeric id becomes integer text, e.g. 7 becomes "7", so every style id is held as a
    // string; `group` tags which list the style came from.
    return QVariantMap{{u"id"_s, id.isDouble() ? QString::number(id.toInteger()) : id.toString()},
                       {u"name"_s, style.value("name"_L1).toString()},
                       {u"isDefault"_s, style.value("is_default"_L1).toBool()},
                       {u"group"_s, group}};
}

} // namespace

ReplySettings::ReplySettings(Api *api, std::function<QString(const QString &)> tr, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_tr(std::move(tr))
{
}

void ReplySettings::load()
{
    // The loading flag keeps a second call from starting another styles request while one is still
    // pending.
    if (!m_stylesLoaded && !m_stylesLoading)
        QCoro::connect(loadStyles(), this, [] {});
    if (!m_profileLoaded)
        QCoro::connect(loadProfile(), this, [] {});
    // Unlike styles and profile, the reply language is read again on every call.
    QCoro::connect(loadReplyLanguage(), this, [] {});
}

void ReplySettings::forget()
{
    // Clearing the loaded flags makes the next load() read styles and profile again.
    m_globalStyles.clear();
    m_personalStyles.clear();
    m_style = u"default"_s;
    m_stylesLoaded = false;
    m_userName.clear();
    m_userEmail.clear();
    m_profileLoaded = false;
    m_replyLanguage = u"auto"_s;
    Q_EMIT stylesChanged();
    Q_EMIT replyLanguageChanged();
}

QCoro::Task<> ReplySettings::loadStyles()
{
    // The guard is taken before the await: if the object is deleted meanwhile, self turns null and
    // the coroutine returns without touching any member.
    const QPointer<ReplySettings> self(this);
    m_stylesLoading = true;
    const ApiResult answer = co_await m_api->getToneProfiles();
    if (!self)
        co_return;
    // Both lists are cleared even when the request failed, leaving only the standard entry in
    // styles().
    m_stylesLoading = false;
    m_globalStyles.clear();
    m_personalStyles.clear();
    if (answer.ok) {
        // A bare array counts as personal styles only; an object carries global_styles and
        // personal_styles separately.
        if (answer.data.isArray()) {
            const QJsonArray list = answer.data.toArray();
            for (const QJsonValue &v : list)
                m_personalStyles.append(styleEntry(v.toObject(), u"personal"_s));
        } else {
            const QJsonObject o = answer.data.toObject();
            const QJsonArray global = o.value("global_styles"_L1).toArray();
            for (const QJsonValue &v : global)
                m_globalStyles.append(styleEntry(v.toObject(), u"global"_s));
            const QJsonArray personal = o.value("personal_styles"_L1).toArray();
            for (const QJsonValue &v : personal)
                m_personalStyles.append(styleEntry(v.toObject(), u"personal"_s));
        }
    } else {
        qCWarning(lcDraftPanel).noquote() << "Writing styles did not load:" << answer.error;
    }
    // The choice goes to the first style flagged default, globals before personals; failing that
    // the first global, then the first personal, then "default". E.g. globals [A], personals [B
    // default] gives B.
    QString chosen;
    QVariantList all = m_globalStyles;
    all.append(m_personalStyles);
    for (const QVariant &v : std::as_const(all)) {
        if (chosen.isEmpty() && v.toMap().value(u"isDefault"_s).toBool())
            chosen = v.toMap().value(u"id"_s).toString();
    }
    if (chosen.isEmpty() && !m_globalStyles.isEmpty())
        chosen = m_globalStyles.first().toMap().value(u"id"_s).toString();
    if (chosen.isEmpty() && !m_personalStyles.isEmpty())
        chosen = m_personalStyles.first().toMap().value(u"id"_s).toString();
    m_style = chosen.isEmpty() ? u"default"_s : chosen;
    // Marked loaded even after a failure, so ready() can still turn true.
    m_stylesLoaded = true;
    Q_EMIT stylesChanged();
    Q_EMIT loaded();
}

QCoro::Task<> ReplySettings::loadProfile()
{
    const QPointer<ReplySettings> self(this);
    const ApiResult answer = co_await m_api->getUserProfile();
    if (!self)
        co_return;
    if (answer.ok) {
        const QJsonObject o = answer.data.toObject();
        m_userName = o.value("name"_L1).toString();
        m_userEmail = o.value("email"_L1).toString();
    } else {
        qCWarning(lcDraftPanel).noquote() << "The user profile did not load:" << answer.error;
    }
    // As with styles, a failed profile still counts as loaded, with the name and address left as
    // they were.
    m_profileLoaded = true;
    Q_EMIT loaded();
}

QVariantList ReplySettings::replyLanguages() const
{
    QVariantList out;
    for (const QString &code : {u"auto"_s, u"da"_s, u"en"_s, u"no"_s, u"sv"_s, u"de"_s})
        out.append(QVariantMap{{u"code"_s, code}, {u"label"_s, m_tr(u"lang_"_s + code)}});
    return out;
}

QCoro::Task<> ReplySettings::loadReplyLanguage()
{
    const QPointer<ReplySettings> self(this);
    const ApiResult answer = co_await m_api->getReplyLanguage();
    // A failed read keeps the current language without a warning.
    if (!self || !answer.ok)
        co_return;
    static const QStringList valid{u"auto"_s, u"da"_s, u"en"_s, u"no"_s, u"sv"_s, u"de"_s};
    const QString stored = answer.data.toObject().value("reply_language"_L1).toString();
    // Codes outside the panel's six are ignored, and an unchanged value emits nothing.
    if (valid.contains(stored) && stored != m_replyLanguage) {
        m_replyLanguage = stored;
        Q_EMIT replyLanguageChanged();
    }
}

QCoro::Task<> ReplySettings::storeReplyLanguage(QString language)
{
    // `language` is taken by value so it stays alive across the await. A failed store is only
    // logged, and the local choice stays.
    const ApiResult answer = co_await m_api->updateReplyLanguage(language);
    if (!answer.ok)
        qCWarning(lcDraftPanel).noquote() << "The reply language was not stored:" << answer.error;
}

QVariantList ReplySettings::styles() const
{
    // The "default" entry always heads the list, ahead of the loaded global and personal styles.
    QVariantList out{QVariantMap{{u"id"_s, u"default"_s}, {u"name"_s, m_tr(u"style_standard"_s)}, {u"group"_s, u"standard"_s}}};
    out.append(m_globalStyles);
    out.append(m_personalStyles);
    return out;
}

bool ReplySettings::setStyle(const QString &style)
{
    // Any id is accepted; nothing checks it against styles().
    if (style == m_style)
        return false;
    m_style = style;
    Q_EMIT stylesChanged();
    return true;
}

bool ReplySettings::setReplyLanguage(const QString &language)
{
    if (language == m_replyLanguage)
        return false;
    // The change is applied and announced before the service answers.
    m_replyLanguage = language;
    Q_EMIT replyLanguageChanged();
    QCoro::connect(storeReplyLanguage(language), this, [] {});
    return true;
}

} // namespace velko
