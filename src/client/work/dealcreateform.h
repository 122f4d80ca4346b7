/*
 * Declares the QML-facing object behind the new-deal dialog and the missing-deals search. The form
 * fields are MEMBER properties that all notify through fieldsChanged, error and creating go
 * through stateChanged, and the search query, results, searched flag and error go through
 * missingChanged. QML writes fields and the query, then calls submit, reset, resetMissing or
 * createFromCustomer. The private coroutines report back through those signals and through created
 * or missingCreated.
 */
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace velko {

class DealsController;

// "Ny deal" and "Mangler du deals?": the form's fields and banner, the contact look-up
// by e-mail, and the customer search that creates a deal from a contact.
class DealCreateForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the deals screen")
    Q_PROPERTY(QString title MEMBER m_title NOTIFY fieldsChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY fieldsChanged)
    Q_PROPERTY(QString name MEMBER m_name NOTIFY fieldsChanged)
    Q_PROPERTY(QString valueText MEMBER m_valueText NOTIFY fieldsChanged)
    Q_PROPERTY(QString probability MEMBER m_probability NOTIFY fieldsChanged)
    Q_PROPERTY(QString stage MEMBER m_stage NOTIFY fieldsChanged)
    Q_PROPERTY(QString priority MEMBER m_priority NOTIFY fieldsChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY fieldsChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY stateChanged)
    Q_PROPERTY(QString missingQuery READ missingQuery WRITE setMissingQuery NOTIFY missingChanged)
    Q_PROPERTY(QVariantList missingResults READ missingResults NOTIFY missingChanged)
    Q_PROPERTY(bool missingSearched READ missingSearched NOTIFY missingChanged)
    Q_PROPERTY(QString missingError READ missingError NOTIFY missingChanged)

public:
    // Parented to the owner; debounceMs is the pause after the last change to the query before a
    // search runs.
    explicit DealCreateForm(DealsController *owner, int debounceMs = 300);

    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] QString missingQuery() const { return m_query; }
    void setMissingQuery(const QString &query);
    [[nodiscard]] QVariantList missingResults() const { return m_results; }
    [[nodiscard]] bool missingSearched() const { return m_searched; }
    [[nodiscard]] QString missingError() const { return m_missingError; }

    Q_INVOKABLE void reset();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void resetMissing();
    Q_INVOKABLE void createFromCustomer(int index);

Q_SIGNALS:
    void fieldsChanged();
    void stateChanged();
    void missingChanged();
    void created();
    void missingCreated();

private:
    QCoro::Task<> runCreate();
    QCoro::Task<> runSearch(quint64 number, QString query);
    QCoro::Task<> runFromCustomer(QString id, QString label);
    void setError(const QString &error);
    [[nodiscard]] QString text(const QString &key) const;

    DealsController *m_owner;
    // QML writes these directly, and any write that changes one of them emits fieldsChanged.
    QString m_title, m_email, m_name, m_valueText, m_probability, m_stage, m_priority, m_description;
    QString m_error;
    bool m_creating = false;
    QString m_query;
    // Each entry is a map with id, label, company and email, and createFromCustomer indexes into
    // it.
    QVariantList m_results;
    bool m_searched = false;
    QString m_missingError;
    // Incremented on every query change, reset and timer fire; only a search whose number still
    // matches may store results.
    quint64 m_searchNumber = 0;
    QTimer m_debounce;
};

} // namespace velko
