#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>

#include <functional>

#include "apiresult.h"

namespace velko {

class LanguageManager;

namespace imap {

// The fields of the dialog as typed.
struct Fields
{
    QString email;
    QString password;
    QString imapHost;
    QString imapPort;
    QString smtpHost;
    QString smtpPort;
};

// The body of a test: the address, the password and the server fields that are filled
// (ports as decimal integers; a port that is no number is left out).
[[nodiscard]] QJsonObject testRecord(const Fields &fields);
// The body of a connection: the tenant (empty text when unknown), the user when known,
// then the same fields as a test.
[[nodiscard]] QJsonObject connectRecord(const Fields &fields, const QString &tenantId, const QString &userId);

// The usual address ending of a named provider ("apple", "gmail", "yahoo"); empty for
// "other" and unknown ones.
[[nodiscard]] QString addressSuffix(const QString &provider);
[[nodiscard]] bool isKnownProvider(const QString &provider);

} // namespace imap

// The IMAP dialog: choose a provider, then address, password and (optionally) servers;
// test, connect. The password lives only in this object while the dialog is open: it is
// never stored, never logged, and forgotten when the dialog resets.
class ImapConnectForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The integrations screen owns its form")
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString provider READ provider NOTIFY stepChanged)
    Q_PROPERTY(bool namedProvider READ namedProvider NOTIFY stepChanged)
    Q_PROPERTY(QString emailPlaceholder READ emailPlaceholder NOTIFY textsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString imapHost MEMBER m_imapHost NOTIFY fieldsChanged)
    Q_PROPERTY(QString imapPort MEMBER m_imapPort NOTIFY fieldsChanged)
    Q_PROPERTY(QString smtpHost MEMBER m_smtpHost NOTIFY fieldsChanged)
    Q_PROPERTY(QString smtpPort MEMBER m_smtpPort NOTIFY fieldsChanged)
    Q_PROPERTY(bool showAdvanced READ showAdvanced NOTIFY showAdvancedChanged)
    Q_PROPERTY(bool testing READ testing NOTIFY busyChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY busyChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY busyChanged)
    // The test's outcome: "" (none), "success" or "failure", with its text.
    Q_PROPERTY(QString testOutcome READ testOutcome NOTIFY resultChanged)
    Q_PROPERTY(QString testText READ testText NOTIFY resultChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY resultChanged)

public:
    struct Dependencies
    {
        std::function<QCoro::Task<ApiResult>(QJsonObject)> testConnection;
        std::function<QCoro::Task<ApiResult>(QJsonObject)> connect;
        std::function<QString()> tenantId;
        std::function<QString()> userId;
        std::function<QString()> language;
    };
    explicit ImapConnectForm(Dependencies dependencies, QObject *parent = nullptr);
    ~ImapConnectForm() override;

    [[nodiscard]] int step() const { return m_provider.isEmpty() ? 1 : 2; }
    [[nodiscard]] QString provider() const { return m_provider; }
    [[nodiscard]] bool namedProvider() const { return imap::isKnownProvider(m_provider); }
    [[nodiscard]] QString emailPlaceholder() const;
    [[nodiscard]] QString email() const { return m_email; }
    void setEmail(const QString &email);
    [[nodiscard]] QString password() const { return m_password; }
    void setPassword(const QString &password);
    [[nodiscard]] bool showAdvanced() const { return m_showAdvanced; }
    [[nodiscard]] bool testing() const { return m_testing; }
    [[nodiscard]] bool connecting() const { return m_connecting; }
    [[nodiscard]] bool canSubmit() const;
    [[nodiscard]] QString testOutcome() const { return m_testOutcome; }
    [[nodiscard]] QString testText() const { return m_testText; }
    [[nodiscard]] QString errorText() const { return m_error; }
    [[nodiscard]] imap::Fields fields() const;

    // "apple", "gmail", "yahoo" or "other"; "other" opens the server fields at once.
    Q_INVOKABLE void chooseProvider(const QString &provider);
    // Back to the providers; the results go.
    Q_INVOKABLE void back();
    Q_INVOKABLE void toggleAdvanced();
    Q_INVOKABLE void test() { QCoro::connect(testAsync(), this, [] {}); }
    Q_INVOKABLE void connectAccount() { QCoro::connect(connectAsync(), this, [] {}); }
    // Every field empty, the first step, nothing remembered.
    Q_INVOKABLE void reset();

    QCoro::Task<> testAsync();
    QCoro::Task<> connectAsync();

Q_SIGNALS:
    void stepChanged();
    void textsChanged();
    void fieldsChanged();
    void showAdvancedChanged();
    void busyChanged();
    void resultChanged();
    // The service connected the account: the screen confirms, closes and reloads.
    void connected();

private:
    [[nodiscard]] QString text(const char *key) const;
    void clearResults();
    void setBusy(bool testing, bool connecting);

    Dependencies m_deps;
    QString m_provider;
    QString m_email;
    QString m_password;
    QString m_imapHost;
    QString m_imapPort;
    QString m_smtpHost;
    QString m_smtpPort;
    bool m_showAdvanced = false;
    bool m_testing = false;
    bool m_connecting = false;
    QString m_testOutcome;
    QString m_testText;
    QString m_error;
    // Bumped by reset(): answers to an earlier form are dropped.
    quint64 m_generation = 0;
};

} // namespace velko
