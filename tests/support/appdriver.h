#pragma once

// Driving the whole client's window as a user would, for the UI tests that run it against
// velko-service: finding named items, scrolling to them, clicking once they stay put,
// typing, and pictures in both themes.

#include <QAccessible>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <functional>

#include "awaittask.h"
#include "preferences/theme.h"
#include "qmltestkit.h"
#include "testclient.h"

namespace velko::test {

inline QQuickItem *item(App &app, const QString &name)
{
    return findItem(app.view.contentItem(), name);
}

inline bool shows(App &app, const QString &name)
{
    QQuickItem *found = item(app, name);
    return found && found->isVisible();
}

// An item outside the visible part of its page is scrolled to first.
inline void reveal(App &app, const QString &name)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QQuickItem *target = item(app, name);
        QQuickItem *list = target ? target->parentItem() : nullptr;
        while (list && !list->inherits("QQuickFlickable"))
            list = list->parentItem();
        if (!list)
            return;
        const QPointF top = target->mapToItem(list, QPointF(0, 0));
        if (top.y() >= 0 && top.y() + target->height() <= list->height())
            return;
        list->setProperty("contentY", std::max(0.0, list->property("contentY").toReal() + top.y() - list->height() / 2));
        QVERIFY(waitForFrame(&app.view));
    }
}

inline void click(App &app, const QString &name)
{
    QVERIFY(waitForFrame(&app.view));
    reveal(app, name);
    QQuickItem *target = item(app, name);
    QVERIFY2(target && target->isVisible() && target->isEnabled(), qPrintable(name));
    // A panel that slides in moves its controls: click once the target stays put.
    const auto centre = [&] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint(); };
    QPoint at = centre();
    for (int frame = 0; frame < 60; ++frame) {
        QVERIFY(waitForFrame(&app.view));
        const QPoint now = centre();
        if (now == at && QRect(QPoint(0, 0), app.view.size()).contains(now))
            break;
        at = now;
    }
    QVERIFY2(QRect(QPoint(0, 0), app.view.size()).contains(at), qPrintable(name + u" lies outside the window"_s));
    QTest::mouseClick(&app.view, Qt::LeftButton, {}, at);
}

// Typing into the focused field, one key at a time.
inline void type(App &app, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(&app.view, c.toLatin1());
}

// Each control the user can reach has a name a screen reader can say.
inline QStringList unnamedControls(QQuickItem *root)
{
    QStringList out;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *node) {
        if (!node->isVisible())
            return;
        if (node->activeFocusOnTab() || node->inherits("QQuickAbstractButton")) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(node);
            if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                out.append(node->objectName().isEmpty() ? QString::fromLatin1(node->metaObject()->className())
                                                        : node->objectName());
        }
        for (QQuickItem *child : node->childItems())
            walk(child);
    };
    walk(root);
    return out;
}

// The same state pictured in both themes, back in light afterwards.
inline void snapshotBoth(App &app, const QString &name)
{
    ThemeManager &theme = app.client->theme();
    QTRY_VERIFY(!theme.isLoading());
    for (const QString &themeName : {u"light"_s, u"dark"_s}) {
        await(theme.setThemeAsync(themeName));
        app.snapshot(name + u'-' + themeName);
    }
    await(theme.setThemeAsync(u"light"_s));
}

} // namespace velko::test
