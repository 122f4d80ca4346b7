#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>

class QQmlEngine;

namespace velko {

class Client;

// The screenshot tour: signs in, then shows every route in both themes and in Danish and
// English and has each picture taken ("<route>-<theme>-<language>.png" in the folder).
// Succeeds only when every picture was written and the scene gave no QML warning.
struct ScreenshotTour
{
    QString folder;
    QString email;
    QString password;
    // Takes the window's picture into the file; false when it could not.
    std::function<bool(const QString &file)> capture;

    // The routes that exist, by path.
    static QStringList routes();

    // The process's exit code: 0 when the tour passed.
    QCoro::Task<int> run(Client &client, QQmlEngine &engine) const;
};

} // namespace velko
