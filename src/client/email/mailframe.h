#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QtQml/qqml.h>
#include <QtWebEngineQuick/QQuickWebEngineProfile>

#include "mailhtml.h"

namespace velko {

class HostConnection;

// Lets the mail view fetch only images from the allowed sources and its own document:
// no scripts, frames, fonts, style sheets, media or anything else, whatever the markup
// managed to ask for.
class MailRequestGuard final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
    // The decision itself, for the tests: resource type as QWebEngineUrlRequestInfo names it.
    [[nodiscard]] static bool allows(int resourceType, const QUrl &url);
    [[nodiscard]] int blocked() const { return m_blocked; }

    // The latest requests the view made (at most 200), with the guard's answer.
    struct Seen
    {
        int resourceType = 0;
        QUrl url;
        bool allowed = false;
    };
    [[nodiscard]] const QList<Seen> &seen() const { return m_seen; }

private:
    int m_blocked = 0;
    QList<Seen> m_seen;
};

// The one home of the mail view's web machinery: a dedicated off-the-record profile with
// the request guard, made when the first HTML mail is shown and kept for the next ones,
// and the link rule for clicks inside a mail.
class MailFrameHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickWebEngineProfile *profile READ profile CONSTANT)

public:
    explicit MailFrameHost(HostConnection *host, QObject *parent = nullptr);
    ~MailFrameHost() override;

    [[nodiscard]] QQuickWebEngineProfile *profile();
    [[nodiscard]] const MailRequestGuard &guard() const { return m_guard; }

    // A link clicked in a mail: handed to the desktop when its scheme is allowed.
    Q_INVOKABLE bool openLink(const QUrl &url);
    // The frame's height for a content height: content + 20, between 100 and 2000.
    Q_INVOKABLE static int frameHeight(qreal contentHeight);

private:
    QPointer<HostConnection> m_host;
    MailRequestGuard m_guard;
    QQuickWebEngineProfile *m_profile = nullptr;
};

// The document for one body and theme, built off the interface thread.
class MailDocumentBuilder : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MailDocument)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY inputChanged)
    Q_PROPERTY(QColor mutedColor MEMBER m_mutedColor NOTIFY inputChanged)
    Q_PROPERTY(QColor linkColor MEMBER m_linkColor NOTIFY inputChanged)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor NOTIFY inputChanged)
    Q_PROPERTY(QString showQuoted MEMBER m_showQuoted NOTIFY inputChanged)
    Q_PROPERTY(QString hideQuoted MEMBER m_hideQuoted NOTIFY inputChanged)
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY htmlChanged)
    Q_PROPERTY(bool shortened READ shortened NOTIFY htmlChanged)

public:
    explicit MailDocumentBuilder(QObject *parent = nullptr);

    [[nodiscard]] QString body() const { return m_body; }
    void setBody(const QString &body);
    [[nodiscard]] bool dark() const { return m_dark; }
    void setDark(bool dark);
    [[nodiscard]] QString html() const { return m_html; }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] bool shortened() const { return m_shortened; }

Q_SIGNALS:
    void inputChanged();
    void htmlChanged();

private:
    void schedule();
    void build();

    QString m_body;
    bool m_dark = false;
    QColor m_textColor, m_mutedColor, m_linkColor, m_borderColor;
    QString m_showQuoted, m_hideQuoted;
    QString m_html;
    bool m_ready = false;
    bool m_shortened = false;
    bool m_pending = false;
    quint64 m_generation = 0;
};

} // namespace velko
