#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

namespace velko {

class Api;
class Bridge;
class Toasts;

// The opened mail's attachments and their download into the user's Downloads folder
// through the host's save command.
class MailAttachments : public QObject
{
    Q_OBJECT

public:
    struct Deps
    {
        Api *api = nullptr;
        Bridge *bridge = nullptr;
        Toasts *toasts = nullptr;
        std::function<QString(const QString &)> text; // the inbox's texts by key
        std::function<QString()> language;
        std::function<quint64()> ticket; // the pane's current open
    };

    explicit MailAttachments(Deps deps, QObject *parent = nullptr);

    [[nodiscard]] QVariantList list() const { return m_list; }
    void clear();
    QCoro::Task<> load(QString emailId, quint64 ticket);
    QCoro::Task<> download(QString emailId, QString attachmentId);

Q_SIGNALS:
    void changed();

private:
    void setBusy(const QString &id, bool busy);

    Deps m_deps;
    QVariantList m_list;
};

} // namespace velko
