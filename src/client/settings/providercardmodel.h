/*
 * Declares the card list model. Each Card carries the fields a QML delegate reads through the role
 * names, and its equality lets setCards skip rows that did not change.
 */
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqml.h>

namespace velko {

// The three provider cards of the screen, in their fixed order: Google (coming soon),
// Microsoft 365 and other providers by IMAP.
class ProviderCardModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        // Roles begin above Qt::UserRole so they cannot clash with Qt's own roles.
        ProviderIdRole = Qt::UserRole + 1,
        ComingSoonRole,
        ConnectedRole,
        EmailRole,
        LastSyncTextRole,
        IntegrationIdRole,
        ConnectingRole,
        SyncBusyRole,
    };

    struct Card
    {
        QString providerId;
        bool comingSoon = false;
        bool connected = false;
        QString email;
        QString lastSyncText;
        QString integrationId;
        bool connecting = false;
        bool syncBusy = false;
        // The defaulted comparison checks all eight fields, so a field added later takes part in
        // it without further code.
        bool operator==(const Card &) const = default;
    };

    explicit ProviderCardModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<Card> &cards() const { return m_cards; }
    // Returns null for an id that has no card.
    [[nodiscard]] const Card *card(const QString &providerId) const;
    void setCards(const QList<Card> &cards);

private:
    QList<Card> m_cards;
};

} // namespace velko
