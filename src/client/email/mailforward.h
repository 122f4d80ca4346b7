#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

#include "listemail.h"

namespace velko {

class Api;
class Toasts;

// The forward panel's fields and the forward itself: the addresses checked, the subject and
// body built from the opened mail, sent as a new mail.
class MailForward : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        Api *api = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString(const QString &)> text; // the inbox's texts by key
        std::function<QString()> language;
    };

    explicit MailForward(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] QString to() const { return m_to; }
    void setTo(const QString &value);
    [[nodiscard]] QString cc() const { return m_cc; }
    void setCc(const QString &value);
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString &value);
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool sending() const { return m_sending; }

    [[nodiscard]] QString subject(const mail::ListEmail &email) const;
    // `date` as the pane shows the mail's time.
    [[nodiscard]] QString body(const mail::ListEmail &email, const QString &date) const;

    // The panel opens empty.
    void start();
    // Answers whether the mail went.
    QCoro::Task<bool> send(mail::ListEmail email, QString date);

Q_SIGNALS:
    void changed();

private:
    Deps m_deps;
    QString m_to;
    QString m_cc;
    QString m_message;
    QString m_error;
    bool m_sending = false;
};

} // namespace velko
