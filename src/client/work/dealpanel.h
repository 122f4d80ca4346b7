#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

namespace velko {

class DealsController;

// The open deal's side panel: the stage menu, won, lost, archive and delete, the fields
// saved on leaving them, the customer and health cards, merging and sharing. It shows the
// deal as the board has it. A field whose save failed keeps its text, marked unsaved,
// until it is saved again or the panel closes.
class DealPanel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the deals screen")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
    Q_PROPERTY(QString dealId READ dealId NOTIFY openChanged)
    Q_PROPERTY(QVariantMap deal READ deal NOTIFY dealChanged)
    Q_PROPERTY(QVariantMap unsaved READ unsaved NOTIFY dealChanged)
    Q_PROPERTY(bool deleting READ deleting NOTIFY busyChanged)
    Q_PROPERTY(bool merging READ merging NOTIFY busyChanged)
    Q_PROPERTY(QVariantList mergeCandidates READ mergeCandidates NOTIFY mergeChanged)
    Q_PROPERTY(bool candidatesLoaded READ candidatesLoaded NOTIFY mergeChanged)

public:
    explicit DealPanel(DealsController *owner);

    [[nodiscard]] bool isOpen() const { return !m_id.isEmpty(); }
    [[nodiscard]] QString dealId() const { return m_id; }
    [[nodiscard]] QVariantMap deal() const;
    [[nodiscard]] QVariantMap unsaved() const { return m_unsaved; }
    [[nodiscard]] bool deleting() const { return m_deleting; }
    [[nodiscard]] bool merging() const { return m_merging; }
    [[nodiscard]] QVariantList mergeCandidates() const { return m_candidates; }
    [[nodiscard]] bool candidatesLoaded() const { return m_candidatesLoaded; }

    void open(const QString &id);
    Q_INVOKABLE void close();
    // The board changed: the panel shows it, and closes when its deal is gone.
    void refresh();

    Q_INVOKABLE void setStage(const QString &stage);
    Q_INVOKABLE void markWon();
    Q_INVOKABLE void markLost();
    Q_INVOKABLE void archive();
    Q_INVOKABLE void remove();
    // "title", "value", "probability" or "description", as typed; saved only when changed.
    Q_INVOKABLE void saveField(const QString &field, const QString &text);
    Q_INVOKABLE void retryField(const QString &field);
    Q_INVOKABLE void setShared(bool shared);
    Q_INVOKABLE void viewCustomer();
    Q_INVOKABLE void loadMergeCandidates();
    Q_INVOKABLE void merge(const QString &duplicateId);

Q_SIGNALS:
    void openChanged();
    void dealChanged();
    void busyChanged();
    void mergeChanged();
    void mergeFinished(bool ok);

private:
    QCoro::Task<> runStage(QString id, QString from, QString to);
    QCoro::Task<> runClosingStage(QString id, QString stage, QString toastKey);
    QCoro::Task<> runArchive(QString id);
    QCoro::Task<> runRemove(QString id, QString title);
    QCoro::Task<> runField(QString id, QString field, QJsonValue value, QJsonValue earlier, QString typed);
    QCoro::Task<> runShare(QString id, QJsonValue organization, QJsonValue earlier);
    QCoro::Task<> runCandidates(QString id);
    QCoro::Task<> runMerge(QString id, QString duplicateId);
    [[nodiscard]] const QJsonObject *current() const;
    [[nodiscard]] QString text(const QString &key) const;
    void failed(const QString &titleKey, const QString &message = QString());

    DealsController *m_owner;
    QString m_id;
    QVariantMap m_unsaved; // field → the text whose save failed
    bool m_deleting = false;
    bool m_merging = false;
    QVariantList m_candidates;
    bool m_candidatesLoaded = false;
};

} // namespace velko
