/*
 * Serves the three provider cards to QML as a flat list model. The constructor builds the cards
 * once, in a fixed order. After that only setCards changes them, in place and row by row. The row
 * count therefore never changes, and views are told about single rows through dataChanged rather
 * than a model reset.
 */
#include "providercardmodel.h"

using namespace Qt::Literals::StringLiterals;

namespace velko {

ProviderCardModel::ProviderCardModel(QObject *parent)
    : QAbstractListModel(parent)
{
    for (const QString &id : {u"gmail"_s, u"outlook"_s, u"imap"_s}) {
        Card card;
        card.providerId = id;
        // Only the gmail card starts as coming soon; every card starts unconnected, with empty
        // texts and no busy marks.
        card.comingSoon = id == "gmail"_L1;
        m_cards.append(card);
    }
}

int ProviderCardModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent reports zero rows.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant ProviderCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size())
        return {};
    const Card &card = m_cards.at(index.row());
    switch (role) {
    case ProviderIdRole: return card.providerId;
    case ComingSoonRole: return card.comingSoon;
    case ConnectedRole: return card.connected;
    case EmailRole: return card.email;
    case LastSyncTextRole: return card.lastSyncText;
    case IntegrationIdRole: return card.integrationId;
    case ConnectingRole: return card.connecting;
    case SyncBusyRole: return card.syncBusy;
    default: return {};
    }
}

QHash<int, QByteArray> ProviderCardModel::roleNames() const
{
    return {{ProviderIdRole, "providerId"},     {ComingSoonRole, "comingSoon"},
            {ConnectedRole, "connected"},       {EmailRole, "email"},
            {LastSyncTextRole, "lastSyncText"}, {IntegrationIdRole, "integrationId"},
            {ConnectingRole, "connecting"},     {SyncBusyRole, "syncBusy"}};
}

const ProviderCardModel::Card *ProviderCardModel::card(const QString &providerId) const
{
    for (const Card &card : m_cards) {
        if (card.providerId == providerId)
            return &card;
    }
    return nullptr;
}

void ProviderCardModel::setCards(const QList<Card> &cards)
{
    // Rows are matched by position, not by provider id, and extra entries on either side are
    // ignored. The card comparison covers every field, so a row repaints only when one of its
    // values really differs.
    for (int row = 0; row < cards.size() && row < m_cards.size(); ++row) {
        if (cards.at(row) == m_cards.at(row))
            continue;
        m_cards[row] = cards.at(row);
        Q_EMIT dataChanged(index(row), index(row));
    }
}

} // namespace velko
