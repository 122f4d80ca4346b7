#pragma once

#include <QDate>
#include <QObject>
#include <QtQml/qqml.h>

#include <functional>

namespace velko {

// The create dialog's state: one line of text and three options, of which one picker at a
// time is open.
class TaskCreateForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the tasks screen")
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString dueDate READ dueDate NOTIFY changed)
    Q_PROPERTY(QString priority READ priority WRITE setPriority NOTIFY changed)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY changed)
    // "", "deadline", "priority" or "category"
    Q_PROPERTY(QString picker READ picker NOTIFY changed)
    Q_PROPERTY(bool creating READ creating NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)

public:
    explicit TaskCreateForm(std::function<QDate()> today, QObject *parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    [[nodiscard]] QString dueDate() const { return m_dueDate; }
    [[nodiscard]] QString priority() const { return m_priority; }
    [[nodiscard]] QString category() const { return m_category; }
    [[nodiscard]] QString picker() const { return m_picker; }
    [[nodiscard]] bool creating() const { return m_creating; }
    [[nodiscard]] bool canSubmit() const { return !m_creating && !m_text.trimmed().isEmpty(); }

    void setText(const QString &text);
    void setPriority(const QString &priority);
    void setCategory(const QString &category);
    void setCreating(bool creating);

    // Opens `name` and closes any other; the open one closes. The deadline picker starts on
    // today when no date is set.
    Q_INVOKABLE void togglePicker(const QString &name);
    Q_INVOKABLE void closePicker();
    // Taken only when it is a whole date; answers whether it was.
    Q_INVOKABLE bool setDueDate(const QString &text);
    Q_INVOKABLE void clearDueDate();
    Q_INVOKABLE void clearPriority() { setPriority({}); }
    Q_INVOKABLE void clearCategory() { setCategory({}); }
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void changed();

private:
    std::function<QDate()> m_today;
    QString m_text;
    QString m_dueDate;
    QString m_priority;
    QString m_category;
    QString m_picker;
    bool m_creating = false;
};

} // namespace velko
