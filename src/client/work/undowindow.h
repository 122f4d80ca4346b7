#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "apiresult.h"

class QTimer;

namespace velko {

class Toasts;

// A removal the user can take back: the item leaves the screen at once, a toast offers
// "undo" for a while, and only when that time is over (or the screen is left, or the app
// quits) does the request go. A refused request puts the item back. One per key: a second
// removal of the same key while its window is open replaces nothing and is ignored.
class UndoWindow : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultWindowMs = 5000;

    struct Removal
    {
        QString key;
        QString title;     // the toast's title ("Opgave slettet")
        QString undoLabel; // the toast's action ("Fortryd")
        std::function<QCoro::Task<ApiResult>()> commit;
        std::function<void()> restore;                // undo, or the request failed
        std::function<void(const ApiResult &)> failed; // after restore, when the request failed
    };

    explicit UndoWindow(Toasts *toasts, int windowMs = DefaultWindowMs, QObject *parent = nullptr);
    ~UndoWindow() override;

    // Starts the window; answers false when one for the key is open already.
    bool open(Removal removal);
    // The toast's action: the item comes back and nothing is sent.
    void undo(const QString &key);
    // Sends every waiting request now (the screen is left, the app quits).
    void commitAll();

    [[nodiscard]] bool isOpen(const QString &key) const { return m_open.contains(key); }
    [[nodiscard]] int openCount() const { return int(m_open.size()); }
    // Requests sent and not answered yet.
    [[nodiscard]] int sending() const { return m_sending; }

Q_SIGNALS:
    void settled(const QString &key, bool removed);
    void idle(); // nothing open and nothing sending

private:
    struct Open
    {
        Removal removal;
        QString toastId;
        QTimer *timer = nullptr;
    };
    void commit(const QString &key);
    QCoro::Task<> send(Removal removal);
    void checkIdle();

    QPointer<Toasts> m_toasts;
    int m_windowMs;
    QHash<QString, Open> m_open;
    int m_sending = 0;
};

} // namespace velko
