/*
 * A QML list model of clarifying questions, each with fixed options. setQuestions rebuilds the
 * list from JSON and reopens reporting. answer takes one offered value per question and, once all
 * are answered, starts a single-shot timer whose handler emits completed. skip is the other way
 * out while a question is still open, and m_reported lets at most one of completed and skipped go
 * out per question set. Title and skip label fall back to the built-in draft dictionary.
 */
#include "clarifyingquestions.h"

#include <QJsonObject>

#include <algorithm>

#include "i18n/dictionaries.h"

using namespace Qt::Literals::StringLiterals;

namespace velko::draft {

ClarifyingQuestions::ClarifyingQuestions(QObject *parent)
    : QAbstractListModel(parent)
{
    m_reportTimer.setSingleShot(true);
    m_reportTimer.setInterval(ReportDelayMs);
    connect(&m_reportTimer, &QTimer::timeout, this, [this] {
        // Checked again at timeout so the report goes out once and only for a full set. With
        // duplicate ids, the map keeps the later question's answer.
        if (m_reported || !allAnswered())
            return;
        m_reported = true;
        QVariantMap answers;
        for (const ClarifyingQuestion &question : std::as_const(m_questions))
            answers.insert(question.id, question.answer);
        Q_EMIT completed(answers);
    });
}

int ClarifyingQuestions::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_questions.size());
}

QVariant ClarifyingQuestions::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ClarifyingQuestion &question = m_questions.at(index.row());
    switch (role) {
    case IdRole: return question.id;
    case Qt::DisplayRole:
    case QuestionRole: return question.question;
    case OptionsRole: {
        QVariantList options;
        for (const ClarifyingOption &option : question.options)
            options.append(QVariantMap{{u"value"_s, option.value}, {u"label"_s, option.label}});
        return options;
    }
    case AnswerRole: return question.answer;
    case AnsweredRole: return !question.answer.isEmpty();
    default: return {};
    }
}

QHash<int, QByteArray> ClarifyingQuestions::roleNames() const
{
    return {{IdRole, "questionId"}, {QuestionRole, "question"}, {OptionsRole, "options"},
            {AnswerRole, "answer"}, {AnsweredRole, "answered"}};
}

void ClarifyingQuestions::setQuestions(const QJsonArray &questions)
{
    beginResetModel();
    m_questions.clear();
    for (const QJsonValue &value : questions) {
        const QJsonObject object = value.toObject();
        ClarifyingQuestion question;
        const QJsonValue id = object.value("id"_L1);
        // Numeric ids become integer text, so 3 gives "3". An id that is neither a number nor a
        // string becomes empty and drops the question.
        question.id = id.isDouble() ? QString::number(id.toInteger()) : id.toString();
        question.question = object.value("question"_L1).toString();
        for (const QJsonValue &option : object.value("options"_L1).toArray()) {
            const QJsonObject entry = option.toObject();
            const QString optionValue = entry.value("value"_L1).toString();
            // Options without a value are dropped; a missing or non-string label falls back to the
            // value.
            if (!optionValue.isEmpty())
                question.options.append({optionValue, entry.value("label"_L1).toString(optionValue)});
        }
        // A question needs an id, text and at least one option to be kept.
        if (!question.id.isEmpty() && !question.question.isEmpty() && !question.options.isEmpty())
            m_questions.append(question);
    }
    endResetModel();
    // Reporting reopens only after the reset. The stopped timer cannot report the old answers, and
    // answeredChanged refreshes canSkip.
    m_reported = false;
    m_reportTimer.stop();
    Q_EMIT answeredChanged();
}

QString ClarifyingQuestions::title() const
{
    // A title set from outside wins; the built-in text follows m_language, which is why
    // setLanguage also emits textsChanged.
    return m_title.isEmpty() ? i18n::DictionarySet::builtIn().text(u"draft"_s, u"clarify_title"_s, m_language)
                             : m_title;
}

void ClarifyingQuestions::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT textsChanged();
}

QString ClarifyingQuestions::skipLabel() const
{
    return m_skipLabel.isEmpty() ? i18n::DictionarySet::builtIn().text(u"draft"_s, u"clarify_skip"_s, m_language)
                                 : m_skipLabel;
}

void ClarifyingQuestions::setSkipLabel(const QString &label)
{
    if (m_skipLabel == label)
        return;
    m_skipLabel = label;
    Q_EMIT textsChanged();
}

void ClarifyingQuestions::setLanguage(const QString &language)
{
    if (m_language == language)
        return;
    m_language = language;
    Q_EMIT textsChanged();
}

void ClarifyingQuestions::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

bool ClarifyingQuestions::allAnswered() const
{
    // An empty list is never all answered, so it can neither complete nor be skipped.
    return !m_questions.isEmpty()
           && std::all_of(m_questions.cbegin(), m_questions.cend(),
                          [](const ClarifyingQuestion &q) { return !q.answer.isEmpty(); });
}

void ClarifyingQuestions::answer(const QString &questionId, const QString &value)
{
    if (m_reported)
        return;
    for (int row = 0; row < m_questions.size(); ++row) {
        ClarifyingQuestion &question = m_questions[row];
        // Unknown ids and already answered questions are ignored, so an answer cannot be changed.
        if (question.id != questionId || !question.answer.isEmpty())
            continue;
        const bool offered = std::any_of(question.options.cbegin(), question.options.cend(),
                                         [&value](const ClarifyingOption &o) { return o.value == value; });
        if (!offered)
            return;
        question.answer = value;
        Q_EMIT dataChanged(index(row), index(row), {AnswerRole, AnsweredRole});
        Q_EMIT answered(questionId, value);
        Q_EMIT answeredChanged();
        // Starts once: after the last answer every question is locked, so later calls never get
        // here.
        if (allAnswered())
            m_reportTimer.start();
        return;
    }
}

void ClarifyingQuestions::skip()
{
    // Skipping needs at least one open question, so it cannot race the pending completed report.
    if (m_reported || !canSkip())
        return;
    m_reported = true;
    Q_EMIT skipped();
}

} // namespace velko::draft
