#pragma once

#include <QObject>
#include <QString>

namespace velko {

// The client-wide announcements that screens send each other without knowing who listens:
// a global refresh (lists reload), a sent draft, a user's update check, and focusing the
// inbox's search field.
class ClientEvents : public QObject
{
    Q_OBJECT

public:
    explicit ClientEvents(QObject *parent = nullptr);

    // `source` is a short tag of who asked ("network-error-retry", "deal-merge", ...).
    Q_INVOKABLE void dispatchGlobalRefresh(const QString &source);
    Q_INVOKABLE void announceDraftSent(const QString &draftId);
    Q_INVOKABLE void requestUpdateCheck();
    Q_INVOKABLE void requestInboxSearchFocus();

Q_SIGNALS:
    void globalRefresh(const QString &source);
    void draftSent(const QString &draftId);
    void checkForUpdates();
    void focusInboxSearch();
};

} // namespace velko
