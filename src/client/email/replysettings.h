#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace velko {

class Api;

// What the reply panel writes with: the writing styles (global and personal) and the one
// chosen, the user's name and address, and the reply language stored with the service.
// Each is read once per account; a sign-out forgets them.
class ReplySettings : public QObject
{
    Q_OBJECT

public:
    // `tr` gives the panel's texts by key.
    ReplySettings(Api *api, std::function<QString(const QString &)> tr, QObject *parent = nullptr);

    [[nodiscard]] QVariantList styles() const;
    [[nodiscard]] QString style() const { return m_style; }
    // Answers whether the choice changed.
    bool setStyle(const QString &style);
    [[nodiscard]] bool hasPersonalStyles() const { return !m_personalStyles.isEmpty(); }
    [[nodiscard]] QString replyLanguage() const { return m_replyLanguage; }
    // Stored with the service too; answers whether it changed.
    bool setReplyLanguage(const QString &language);
    [[nodiscard]] QVariantList replyLanguages() const;
    [[nodiscard]] QString userName() const { return m_userName; }
    [[nodiscard]] QString userEmail() const { return m_userEmail; }
    // Styles and profile are in (a generation may start on its own).
    [[nodiscard]] bool ready() const { return m_stylesLoaded && m_profileLoaded; }

    // The panel opens: what is not read yet is read; the reply language always.
    void load();
    void forget();

Q_SIGNALS:
    void stylesChanged();
    void replyLanguageChanged();
    // Styles or profile arrived.
    void loaded();

private:
    QCoro::Task<> loadStyles();
    QCoro::Task<> loadProfile();
    QCoro::Task<> loadReplyLanguage();
    QCoro::Task<> storeReplyLanguage(QString language);

    Api *m_api;
    std::function<QString(const QString &)> m_tr;
    QVariantList m_globalStyles;
    QVariantList m_personalStyles;
    QString m_style = QStringLiteral("default");
    bool m_stylesLoaded = false;
    bool m_stylesLoading = false;
    QString m_userName;
    QString m_userEmail;
    bool m_profileLoaded = false;
    QString m_replyLanguage = QStringLiteral("auto");
};

} // namespace velko
