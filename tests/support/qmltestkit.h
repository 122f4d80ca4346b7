#pragma once

#include <QObject>
#include <QStringList>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace velko::test {

// Collects every QML warning (binding loops, TypeErrors, ReferenceErrors, unknown
// properties, failed imports) while it lives; a test asserts that none arrived.
class QmlWarningGate : public QObject
{
    Q_OBJECT
public:
    explicit QmlWarningGate(QQmlEngine *engine);
    ~QmlWarningGate() override;

    [[nodiscard]] const QStringList &warnings() const { return m_warnings; }
    [[nodiscard]] QString report() const { return m_warnings.join(QLatin1Char('\n')); }

private:
    QStringList m_warnings;
};

// Renders the window's current frame into a PNG file; false when nothing could be grabbed.
bool renderToPng(QQuickWindow *window, const QString &path);

// The item below `root` (or root itself) with that object name, searching visual children.
QQuickItem *findItem(QQuickItem *root, const QString &objectName);

// Processes events until the window has rendered a frame (or the timeout passed).
bool waitForFrame(QQuickWindow *window, int timeoutMs = 5000);

} // namespace velko::test

// Fails the current test when the gate saw a QML warning.
#define VELKO_VERIFY_NO_QML_WARNINGS(gate) QVERIFY2((gate).warnings().isEmpty(), qPrintable((gate).report()))
