#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace velko {

class Api;

// The relationship panel: what the service knows of a correspondent and the customer the
// address belongs to, read when the panel opens; a later open drops an earlier answer.
class MailRelationship : public QObject
{
    Q_OBJECT

public:
    MailRelationship(Api *api, std::function<QString()> language, QObject *parent = nullptr);

    [[nodiscard]] QString address() const { return m_address; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QVariantMap record() const { return m_record; }
    [[nodiscard]] QVariantMap customer() const { return m_customer; }
    // The panel's texts and lists, worked out from the record and the customer.
    [[nodiscard]] QVariantMap view() const;

    // `name` is the name the caller knows the address by; it titles the panel.
    void open(const QString &address, const QString &name);
    void close();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(QString address);

    Api *m_api;
    std::function<QString()> m_language;
    QString m_address;
    QString m_name;
    bool m_loading = false;
    QVariantMap m_record;
    QVariantMap m_customer;
    quint64 m_ticket = 0;
};

} // namespace velko
