/*
 * Holds the create-task form's fields and which picker is open. Every real change emits the single
 * changed signal so all properties rebind, while setters given the current value stay silent.
 */
#include "taskcreateform.h"

#include "taskrules.h"

namespace velko {

TaskCreateForm::TaskCreateForm(std::function<QDate()> today, QObject *parent)
    : QObject(parent)
    , m_today(std::move(today))
{
}

void TaskCreateForm::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

void TaskCreateForm::setPriority(const QString &priority)
{
    if (priority == m_priority)
        return;
    m_priority = priority;
    Q_EMIT changed();
}

void TaskCreateForm::setCategory(const QString &category)
{
    if (category == m_category)
        return;
    m_category = category;
    Q_EMIT changed();
}

void TaskCreateForm::setCreating(bool creating)
{
    if (creating == m_creating)
        return;
    m_creating = creating;
    Q_EMIT changed();
}

void TaskCreateForm::togglePicker(const QString &name)
{
    // The same name closes the picker and another name replaces it. Opening "deadline" with no
    // date set fills in today's day key from the injected clock, or the system date when no clock
    // was given.
    m_picker = m_picker == name ? QString() : name;
    if (m_picker == QLatin1String("deadline") && m_dueDate.isEmpty())
        m_dueDate = tasks::dayKey(m_today ? m_today() : QDate::currentDate());
    Q_EMIT changed();
}

void TaskCreateForm::closePicker()
{
    if (m_picker.isEmpty())
        return;
    m_picker.clear();
    Q_EMIT changed();
}

bool TaskCreateForm::setDueDate(const QString &text)
{
    // A partial date is refused without touching the stored one. An unchanged whole date returns
    // true but emits nothing.
    if (!tasks::isCompleteDate(text))
        return false;
    if (text != m_dueDate) {
        m_dueDate = text;
        Q_EMIT changed();
    }
    return true;
}

void TaskCreateForm::clearDueDate()
{
    if (m_dueDate.isEmpty())
        return;
    m_dueDate.clear();
    Q_EMIT changed();
}

void TaskCreateForm::reset()
{
    // The creating flag is not reset here, so the caller clears it separately.
    m_text.clear();
    m_dueDate.clear();
    m_priority.clear();
    m_category.clear();
    m_picker.clear();
    Q_EMIT changed();
}

} // namespace velko
