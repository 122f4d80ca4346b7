/*
 * Registers the host's commands on the bridge, each with an argument specification and a coroutine
 * handler answering with a BridgeResult. Each handler captures only what it needs from
 * HostCommandDeps, as raw pointers or a copied function, so those objects must outlive the
 * registered handlers. The two session commands and the native sign-in command are registered only
 * when their dependency is set. systemDownloadsFolder can supply the folder function, and
 * isOpenableAddress decides what open_with_system may hand to the opener.
 */
#include "hostcommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include "bridge.h"
#include "../log/hostlog.h"
#include "../menus/menus.h"
#include "../platform/platform.h"
#include "../signin/applesignin.h"
#include "../signin/authsessions.h"
#include "downloads.h"

namespace velko {

QString systemDownloadsFolder()
{
    // Gives an empty text when Qt knows no Downloads location, which save_file_to_downloads turns
    // into a failure.
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

bool isOpenableAddress(const QString &address)
{
    // StrictMode makes a malformed address invalid instead of letting it be repaired, so a text
    // that only resembles a URL is refused.
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    if (scheme == QLatin1String("mailto")) {
        // A mailto address can ask the mail program to attach local files.
        const QUrlQuery query(url);
        for (const auto &[key, value] : query.queryItems()) {
            // Keys match case-insensitively, so "ATTACH=" is refused as well; one such item
            // rejects the whole address.
            const QString k = key.toLower();
            if (k == QLatin1String("attach") || k == QLatin1String("attachment"))
                return false;
        }
        return true;
    }
    // Every other scheme, file and custom ones included, is refused.
    return false;
}

void registerHostCommands(const HostCommandDeps &deps)
{
    Bridge *bridge = deps.bridge;

    bridge->registerCommand(QStringLiteral("set_menu_texts"),
                            {ArgSpec::record(QStringLiteral("texts"), MenuTexts::fieldNames())},
                            [menus = deps.menus](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                // The record spec names the fields of "texts" from
                                // MenuTexts::fieldNames; an error text from setMenuTexts becomes
                                // the command's failure.
                                if (auto error = menus->setMenuTexts(MenuTexts::fromJson(args.value(QStringLiteral("texts")).toObject())))
                                    co_return BridgeResult::failure(*error);
                                co_return BridgeResult::success();
                            });

    bridge->registerCommand(QStringLiteral("update_tray_stats"),
                            {ArgSpec::text(QStringLiteral("emailsLabel")), ArgSpec::text(QStringLiteral("draftsLabel")),
                             ArgSpec::text(QStringLiteral("agentsLabel"))},
                            [menus = deps.menus](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                // The three labels go to the menus unchanged.
                                menus->updateTrayStats(args.value(QStringLiteral("emailsLabel")).toString(),
                                                       args.value(QStringLiteral("draftsLabel")).toString(),
                                                       args.value(QStringLiteral("agentsLabel")).toString());
                                co_return BridgeResult::success();
                            });

    bridge->registerCommand(
        QStringLiteral("save_file_to_downloads"),
        {ArgSpec::text(QStringLiteral("filename")), ArgSpec::bytes(QStringLiteral("data"))},
        [folderOf = deps.downloadsFolder, opener = deps.opener](const QJsonObject &args,
                                                                const BridgeBytes &data) -> QCoro::Task<BridgeResult> {
            // An unset downloadsFolder function counts the same as one that returns an empty text.
            const QString folder = folderOf ? folderOf() : QString();
            if (folder.isEmpty())
                co_return BridgeResult::failure(
                    QStringLiteral("Could not resolve Downloads directory: no Downloads folder is known for this user"));
            // mkpath also succeeds when the folder already exists, and creates missing parents.
            if (!QDir().mkpath(folder))
                co_return BridgeResult::failure(QStringLiteral("Could not resolve Downloads directory: cannot create ") + folder);
            // The bytes come from the call's binary part under the argument name "data", not from
            // the JSON arguments.
            const QByteArray bytes = data.value(QStringLiteral("data"));
            // saveInto keeps only the last component of the filename, so "../x" is saved as "x"
            // inside the folder.
            const downloads::SaveResult saved =
                downloads::saveInto(folder, args.value(QStringLiteral("filename")).toString(), bytes);
            if (!saved.ok)
                co_return BridgeResult::failure(saved.error);
            // Only an inert document is opened; anything else is shown in its folder. The file
            // is saved either way: a desktop that cannot open it is worth a log line.
            const bool shown = downloads::isInertDocument(saved.path, bytes.left(downloads::InertCheckBytes))
                                   ? opener->openFile(saved.path)
                                   : opener->revealFile(saved.path);
            // A failure to open or reveal is only logged; the file stays saved.
            if (!shown)
                qCWarning(lcHost).noquote() << QStringLiteral("Saved file could not be opened: ") + saved.path;
            if (QFile::decodeName(QFile::encodeName(saved.path)) != saved.path)
                co_return BridgeResult::failure(QStringLiteral("Path contains invalid UTF-8"));
            // The answer is the full saved path, which can differ from the requested name by a
            // number suffix.
            co_return BridgeResult::success(saved.path);
        });

    bridge->registerCommand(QStringLiteral("set_app_appearance"), {ArgSpec::optionalText(QStringLiteral("theme"))},
                            [appearance = deps.appearance](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                                // A missing or null theme passes this check and leaves mode empty,
                                // so setAppAppearance receives no mode.
                                const QJsonValue theme = args.value(QStringLiteral("theme"));
                                if (theme.isString() && theme.toString() != QLatin1String("light")
                                    && theme.toString() != QLatin1String("dark"))
                                    co_return BridgeResult::failure(
                                        QStringLiteral("Invalid argument 'theme' for command 'set_app_appearance': expected \"light\", \"dark\" or null"));
                                std::optional<AppearanceMode> mode;
                                if (theme.isString())
                                    mode = theme.toString() == QLatin1String("dark") ? AppearanceMode::Dark : AppearanceMode::Light;
                                appearance->setAppAppearance(mode);
                                co_return BridgeResult::success();
                            });

    bridge->registerCommand(QStringLiteral("get_app_version"), {}, [](const QJsonObject &) -> QCoro::Task<BridgeResult> {
        // Answers with whatever version QCoreApplication holds.
        co_return BridgeResult::success(QCoreApplication::applicationVersion());
    });

    bridge->registerCommand(
        QStringLiteral("open_with_system"),
        {ArgSpec::text(QStringLiteral("path")), ArgSpec::optionalText(QStringLiteral("with"))},
        [opener = deps.opener](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
            // `with` is never honoured: naming a program to start is not the client's to decide.
            const QString path = args.value(QStringLiteral("path")).toString();
            // The checked text is parsed again with the same StrictMode for openUrl, so what was
            // checked is what is opened.
            if (!isOpenableAddress(path))
                co_return BridgeResult::failure(
                    QStringLiteral("Not allowed to open this address: only http, https, mailto and tel addresses can be opened"));
            opener->openUrl(QUrl(path, QUrl::StrictMode));
            co_return BridgeResult::success();
        });

    // Without sessions neither open_auth_session nor cancel_auth_session exists on the bridge.
    if (deps.authSessions) {
        bridge->registerCommand(
            QStringLiteral("open_auth_session"),
            {ArgSpec::record(QStringLiteral("request"), {QStringLiteral("url"), QStringLiteral("callback_url_scheme")})},
            [sessions = deps.authSessions](const QJsonObject &args) -> QCoro::Task<BridgeResult> {
                const QJsonObject request = args.value(QLatin1String("request")).toObject();
                const QString url = request.value(QLatin1String("url")).toString();
                const QString scheme = request.value(QLatin1String("callback_url_scheme")).toString();
                // The handler suspends until open completes; whatever object it yields is returned
                // as a success, so outcomes the client must tell apart travel inside that object.
                const QJsonObject answer = co_await sessions->open(url, scheme);
                co_return BridgeResult::success(answer);
            });
        // The user gave up on a browser sign-in: every waiting call answers now.
        bridge->registerCommand(QStringLiteral("cancel_auth_session"), {},
                                [sessions = deps.authSessions](const QJsonObject &) -> QCoro::Task<BridgeResult> {
                                    sessions->cancelAll();
                                    co_return BridgeResult::success();
                                });
    }

    // Registered only with a sign-in object; the handler awaits its answer and returns it as a
    // success, as open_auth_session does.
    if (deps.appleSignIn) {
        bridge->registerCommand(QStringLiteral("native_apple_signin"), {},
                                [appleSignIn = deps.appleSignIn](const QJsonObject &) -> QCoro::Task<BridgeResult> {
                                    const QJsonObject answer = co_await appleSignIn->signIn();
                                    co_return BridgeResult::success(answer);
                                });
    }
}

} // namespace velko
