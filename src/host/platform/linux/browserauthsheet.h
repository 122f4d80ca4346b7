#pragma once

#include <QStringList>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>

#include "../platform.h"

namespace velko {

// The sign-in sheet of this desktop (RFC 8252, native apps): the sign-in page opens in the
// user's browser, and the session ends when its callback comes back through the deep-link
// receiver. Any program of the user can open a velko: address, so only the callback path
// with the `state` the page was opened with ends a session (RFC 6749, 10.12); a page
// address without one gets a fresh one. The browser's tab cannot be closed from here; a
// session that is cancelled just stops waiting.
class BrowserAuthSheet final : public AuthSheet
{
public:
    // Makes sure callbacks reach this process (the deep-link receiver listens); false when
    // they cannot.
    using ReceiverCheck = std::function<bool()>;

    BrowserAuthSheet(Opener *opener, ReceiverCheck ensureReceiving,
                     QStringList receivedSchemes = {QStringLiteral("velko")});

    Started start(const QUrl &url, const QString &callbackScheme, PresentationAnchor anchor, Completion done) override;

    // Hands a received address to the session whose callback it is (its scheme, the
    // callback path, its state); true when one took it. Anything else is an ordinary deep
    // link and ends no session.
    bool offer(const QString &address);

    // The sign-in page address with a `state` to bind its callback to, and that state.
    struct BoundPage
    {
        QUrl url;
        QByteArray state;
    };
    [[nodiscard]] static BoundPage bindState(const QUrl &url);

    [[nodiscard]] int waitingCount() const { return int(m_waiting->size()); }

private:
    struct Waiting
    {
        quint64 id;
        QString scheme;
        QByteArray state;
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
