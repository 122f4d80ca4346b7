#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace velko {

// Where the client is: the current path with its query ("/knowledge?tab=websites"), the
// route it shows and its parameters, and a back/forward history. Every navigation passes
// the same rules: signed out, everything but "/login" leads to "/login"; signed in, the
// index leads to "/dashboard", "/website" to "/knowledge", and a path that no route knows
// to "/dashboard". A redirect changes the target of the navigation that led to it, so it
// never leaves an entry of its own in the history.
class Router : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path NOTIFY routeChanged)
    Q_PROPERTY(QString pathname READ pathname NOTIFY routeChanged)
    Q_PROPERTY(QString routeKey READ routeKey NOTIFY routeChanged)
    Q_PROPERTY(QVariantMap params READ params NOTIFY routeChanged)
    Q_PROPERTY(QVariantMap query READ query NOTIFY routeChanged)
    Q_PROPERTY(bool lazy READ isLazy NOTIFY routeChanged)
    Q_PROPERTY(QString loadingText READ loadingText CONSTANT)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY signedInChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)
    // False until the start-up found out whether a session exists: the scene shows neither
    // the sign-in screen nor the frame before that.
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

public:
    static constexpr qsizetype HistoryLimit = 100;

    explicit Router(QObject *parent = nullptr);

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString pathname() const { return m_pathname; }
    [[nodiscard]] QString routeKey() const { return m_routeKey; }
    [[nodiscard]] QVariantMap params() const { return m_params; }
    [[nodiscard]] QVariantMap query() const;
    [[nodiscard]] bool isLazy() const { return m_lazy; }
    [[nodiscard]] static QString loadingText();
    [[nodiscard]] bool signedIn() const { return m_signedIn; }
    [[nodiscard]] bool started() const { return m_started; }
    void markStarted()
    {
        if (m_started)
            return;
        m_started = true;
        Q_EMIT startedChanged();
    }
    // Whether the full application (deals, customers) is on; without it those paths lead
    // home. Unset: everything is on.
    void setFullModeCheck(std::function<bool()> fullMode) { m_fullMode = std::move(fullMode); }
    [[nodiscard]] bool canGoBack() const { return !m_back.isEmpty(); }
    [[nodiscard]] bool canGoForward() const { return !m_forward.isEmpty(); }
    [[nodiscard]] const QStringList &backHistory() const { return m_back; }

    // Where a navigation to `path` would end, after the guard and the redirects.
    [[nodiscard]] QString resolve(const QString &path) const;

    // Signing in starts a fresh history on "/dashboard"; signing out one on "/login".
    void setSignedIn(bool signedIn);

    // A navigation to the path already shown changes nothing.
    Q_INVOKABLE void navigate(const QString &path, bool replace = false);
    Q_INVOKABLE void back();
    Q_INVOKABLE void forward();
    Q_INVOKABLE QString param(const QString &name) const { return m_params.value(name).toString(); }
    Q_INVOKABLE QString queryValue(const QString &name) const;

Q_SIGNALS:
    void startedChanged();
    void routeChanged();
    void signedInChanged();
    void historyChanged();

private:
    void show(const QString &path);
    void reset(const QString &path);

    bool m_signedIn = false;
    bool m_started = false;
    std::function<bool()> m_fullMode;
    QString m_path;
    QString m_pathname;
    QString m_search;
    QString m_routeKey;
    QVariantMap m_params;
    bool m_lazy = false;
    QStringList m_back;
    QStringList m_forward;
};

} // namespace velko
