#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace velko::draft {

struct ClarifyingOption
{
    QString value;
    QString label;
};

struct ClarifyingQuestion
{
    QString id;
    QString question;
    QList<ClarifyingOption> options;
    QString answer; // empty until answered; the first answer locks the question
};

// The questions a pre-analysis asks before a draft is written. The first click on an option
// answers its question for good; when every question is answered the answers are reported
// 400 ms later (time to see the last check mark); until then the user may skip instead.
class ClarifyingQuestions : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY textsChanged)
    Q_PROPERTY(QString skipLabel READ skipLabel WRITE setSkipLabel NOTIFY textsChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY textsChanged)
    Q_PROPERTY(bool loading READ loading WRITE setLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool canSkip READ canSkip NOTIFY answeredChanged)

public:
    static constexpr int ReportDelayMs = 400;
    enum Role { IdRole = Qt::UserRole + 1, QuestionRole, OptionsRole, AnswerRole, AnsweredRole };

    explicit ClarifyingQuestions(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // The pre-analysis answer's `questions`; malformed entries are left out.
    Q_INVOKABLE void setQuestions(const QJsonArray &questions);
    [[nodiscard]] const QList<ClarifyingQuestion> &questions() const { return m_questions; }

    [[nodiscard]] QString title() const;
    void setTitle(const QString &title);
    [[nodiscard]] QString skipLabel() const;
    void setSkipLabel(const QString &label);
    [[nodiscard]] QString language() const { return m_language; }
    void setLanguage(const QString &language);
    [[nodiscard]] bool loading() const { return m_loading; }
    void setLoading(bool loading);
    [[nodiscard]] bool allAnswered() const;
    [[nodiscard]] bool canSkip() const { return !m_questions.isEmpty() && !allAnswered(); }

    Q_INVOKABLE void answer(const QString &questionId, const QString &value);
    Q_INVOKABLE void skip();

Q_SIGNALS:
    void answered(const QString &questionId, const QString &value);
    // Question id -> chosen value, once all are answered.
    void completed(const QVariantMap &answers);
    void skipped();
    void textsChanged();
    void loadingChanged();
    void answeredChanged();

private:
    QList<ClarifyingQuestion> m_questions;
    QString m_title;
    QString m_skipLabel;
    QString m_language = QStringLiteral("da");
    bool m_loading = false;
    bool m_reported = false;
    QTimer m_reportTimer;
};

} // namespace velko::draft
