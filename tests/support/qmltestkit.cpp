/*
 * While a gate lives, it replaces the process's message handler and also listens to the engine's
 * warnings signal, gathering QML warnings into one list under a shared lock. The handler reaches
 * the gate through a static pointer, and the destructor puts back the handler it replaced. Beside
 * it are a frame wait, a window grab saved as PNG, and a depth-first search for an item by object
 * name.
 */
#include "qmltestkit.h"

#include <QQuickItem>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace velko::test {

namespace {
// Guards the gate pointer and the gate's list, which both the message handler and the engine's
// signal write to.
QMutex s_lock;
QmlWarningGate *s_gate = nullptr;
QtMessageHandler s_previous = nullptr;

// Warnings printed by the QML engine and the JavaScript runtime carry a QML source location
// or come through their own categories.
bool isQmlMessage(const QMessageLogContext &context, const QString &message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    if (category == "qml" || category == "js" || category.startsWith("qt.qml"))
        return true;
    return message.contains(QLatin1String("qrc:/")) || message.contains(QLatin1String(".qml:"));
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker lock(&s_lock);
        // Only warnings, criticals and fatals are kept: QtInfoMsg is numerically above
        // QtWarningMsg in the enum, so it has to be excluded by name.
        if (s_gate && type >= QtWarningMsg && type != QtInfoMsg && isQmlMessage(context, message))
            const_cast<QStringList &>(s_gate->warnings()).append(message);
    }
    // Every message still reaches the earlier handler, and only after the lock has been released.
    if (s_previous)
        s_previous(type, context, message);
}
} // namespace

QmlWarningGate::QmlWarningGate(QQmlEngine *engine)
{
    QMutexLocker lock(&s_lock);
    s_gate = this;
    // qInstallMessageHandler returns the handler it replaces, which the destructor reinstalls.
    s_previous = qInstallMessageHandler(handler);
    if (engine) {
        engine->setOutputWarningsToStandardError(true);
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &errors) {
            QMutexLocker lock(&s_lock);
            for (const QQmlError &e : errors) {
                const QString text = e.toString();
                // A warning can arrive both here and through the message handler; text already in
                // the list, from either path, is not added again.
                if (!m_warnings.contains(text))
                    m_warnings.append(text);
            }
        });
    }
}

QmlWarningGate::~QmlWarningGate()
{
    QMutexLocker lock(&s_lock);
    qInstallMessageHandler(s_previous);
    s_previous = nullptr;
    s_gate = nullptr;
}

bool waitForFrame(QQuickWindow *window, int timeoutMs)
{
    QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
    window->update();
    // The spy exists before update(), so a swap during that call is counted; otherwise it waits
    // for the next swap.
    return swapped.count() > 0 || swapped.wait(timeoutMs);
}

bool renderToPng(QQuickWindow *window, const QString &path)
{
    const QImage image = window->grabWindow();
    if (image.isNull())
        return false;
    // The folder of the target path is created first, so a screenshot directory that does not
    // exist yet still works.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return image.save(path, "PNG");
}

// Visits children in order, depth-first: with duplicate names, the item earliest in the tree is
// returned.
QQuickItem *findItem(QQuickItem *root, const QString &objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace velko::test
