#pragma once

#include <QStringList>

#include <functional>
#include <list>
#include <memory>

#include "../platform.h"

namespace velko {

// The sign-in sheet of this desktop (RFC 8252, native apps): the sign-in page opens in the
// user's browser, and the session ends when an address with its callback scheme comes back
// through the deep-link receiver. The browser's tab cannot be closed from here; a session
// that is cancelled just stops waiting.
class BrowserAuthSheet final : public AuthSheet
{
public:
    // Makes sure callbacks reach this process (the deep-link receiver listens); false when
    // they cannot.
    using ReceiverCheck = std::function<bool()>;

    BrowserAuthSheet(Opener *opener, ReceiverCheck ensureReceiving,
                     QStringList receivedSchemes = {QStringLiteral("velko")});

    Started start(const QUrl &url, const QString &callbackScheme, PresentationAnchor anchor, Completion done) override;

    // Hands a received address to the session that waits longest for its scheme; true when
    // one took it. Two sessions of the same scheme cannot be told apart by their callbacks,
    // so they are answered in the order they started.
    bool offer(const QString &address);

    [[nodiscard]] int waitingCount() const { return int(m_waiting->size()); }

private:
    struct Waiting
    {
        quint64 id;
        QString scheme;
        Completion done;
    };
    using WaitingList = std::list<Waiting>;
    class Session;

    Opener *m_opener;
    ReceiverCheck m_ensureReceiving;
    QStringList m_schemes;
    quint64 m_lastId = 0;
    std::shared_ptr<WaitingList> m_waiting = std::make_shared<WaitingList>();
};

} // namespace velko
