#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace velko {

// Hands addresses and files to the desktop's default handlers.
class Opener
{
public:
    virtual ~Opener() = default;
    virtual void openUrl(const QUrl &url) = 0;     // a web, mail or phone address
    // False when nothing could be started to open it.
    virtual bool openFile(const QString &path) = 0; // with the file type's default application
    virtual bool revealFile(const QString &path) = 0; // shows the folder holding it
};

enum class AppearanceMode { Light, Dark };

// The light or dark look of the application's native parts (title bars, menus).
class Appearance
{
public:
    virtual ~Appearance() = default;
    // nullopt: follow the system.
    virtual void setAppAppearance(std::optional<AppearanceMode> mode) = 0;
    [[nodiscard]] virtual std::optional<AppearanceMode> windowAppearance() const = 0;
    virtual void setWindowAppearance(AppearanceMode mode) = 0;
};

// The window a sign-in sheet attaches to, asked for when the sheet is about to show;
// null leaves the placement to the system.
using PresentationAnchor = std::function<QWindow *()>;

// One web authentication sheet that was started. Destroying it lets go of everything the
// sheet needs, so it is kept until its answer arrived or it was cancelled.
class AuthSheetSession
{
public:
    virtual ~AuthSheetSession() = default;
    // Takes the sheet away; an answer that still comes is not wanted any more.
    virtual void cancel() = 0;
};

// The system's web authentication sheet: shows a sign-in page and ends when the page
// redirects to an address with the callback scheme, or when the user gives up.
class AuthSheet
{
public:
    enum class StartFailure { Allocate, Initialize, Start };
    // The callback address (complete), or the error's description, or neither. Called at
    // most once per sheet, on the main thread, possibly from within start().
    using Completion = std::function<void(std::optional<QString> callback, std::optional<QString> error)>;
    struct Started
    {
        std::unique_ptr<AuthSheetSession> session; // null: the sheet did not start
        StartFailure failure = StartFailure::Start;
    };

    virtual ~AuthSheet() = default;
    // Main thread only. `url` is an absolute http or https address.
    virtual Started start(const QUrl &url, const QString &callbackScheme, PresentationAnchor anchor, Completion done) = 0;
};

// The Apple ID credential as the system hands it over; absent parts stay empty.
struct AppleIdName
{
    std::optional<QString> given;
    std::optional<QString> family;
};

struct AppleIdCredential
{
    std::optional<QString> user;
    std::optional<QByteArray> identityToken;
    std::optional<QByteArray> authorizationCode;
    std::optional<QString> email;
    std::optional<AppleIdName> name; // empty: no name components at all
};

struct AppleIdAuthorization
{
    enum class Kind { AppleId, NoCredential, OtherCredential };
    Kind kind = Kind::AppleId;
    AppleIdCredential credential;
};

// The authorization framework's error codes.
namespace appleIdError {
inline constexpr qint64 unknown = 1000;
inline constexpr qint64 canceled = 1001;
inline constexpr qint64 invalidResponse = 1002;
inline constexpr qint64 notHandled = 1003;
inline constexpr qint64 failed = 1004;
inline constexpr qint64 notInteractive = 1005;
} // namespace appleIdError

struct AppleIdError
{
    qint64 code = appleIdError::unknown;
    std::optional<QString> description; // the localised description, when there is one
};

// One Apple ID request that was performed. Destroying it lets go of its controller and
// delegate, so it is kept until its answer arrived or it was cancelled.
class AppleIdRequest
{
public:
    virtual ~AppleIdRequest() = default;
    virtual void cancel() = 0;
};

// The system's Sign in with Apple sheet, asked for the full name and the e-mail address.
class AppleIdAuthorizer
{
public:
    // The steps of building and performing a request, in this order.
    enum class Step { Provider, Request, Scopes, Controller, Delegate, Perform };
    struct Handlers
    {
        std::function<void(Step)> reached; // Scopes and Delegate once done, Perform just before
        std::function<void(const AppleIdAuthorization &)> completed;
        std::function<void(const AppleIdError &)> failed;
        PresentationAnchor anchor;
    };
    struct Started
    {
        std::unique_ptr<AppleIdRequest> request; // null: not performed
        Step failedAt = Step::Provider;
        QString unavailable; // not empty: this system has no such sheet, and why
    };

    virtual ~AppleIdAuthorizer() = default;
    // Main thread only; the handlers are called at most once in all, on the main thread.
    virtual Started start(Handlers handlers) = 0;
};

} // namespace velko
