#pragma once

#include "clock.h"
#include "faults.h"
#include "http.h"
#include "options.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace velko {

class Database;

enum class Method { Get, Post, Put, Patch, Delete };

enum class Access {
    Public,  // no token needed (sign-in, sign-up, consent pages)
    User,    // a valid access token; the handler reads the caller with req.user()
};

// The HTTP service: routing under "/api", token checks, JSON errors, the request log,
// the body limit and the fault switch. Route areas add themselves with route().
class Server {
public:
    Server(Options options, Database &database);
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // `pattern` is relative to "/api", with {name} placeholders for single path
    // segments, e.g. "/auth/notifications/{id}/read". A literal segment wins over a
    // placeholder when two patterns fit the same path.
    void route(Method method, std::string_view pattern, Access access, Handler handler);

    // Lets requests whose path matches `pathPattern` (relative to "/api", '*' matching
    // any run of characters) carry bodies up to `maxBytes` instead of the service-wide
    // limit; a larger one is answered 413 with `detail`. Call before bind().
    void allowLargeBody(std::string_view pathPattern, std::size_t maxBytes, std::string detail);

    // Binds the listening socket and answers the port (the chosen one for port 0).
    // Throws when the address cannot be bound.
    int bind();
    // Serves until stop(); call bind() first.
    void run();
    // Safe from any thread and from a signal-handling thread.
    void stop();

    [[nodiscard]] bool stopping() const;
    // Runs `task` on its own thread; the server waits for it when it goes away, so
    // a task should watch stopping() or sleep with sleepUnlessStopping().
    void runInBackground(std::function<void()> task);
    // Sleeps up to `duration`; returns false early when the server is stopping.
    bool sleepUnlessStopping(std::chrono::milliseconds duration);

    [[nodiscard]] Database &database();
    [[nodiscard]] const Options &options() const;
    [[nodiscard]] Clock &clock();
    [[nodiscard]] FaultSwitch &faults();
    // "http://<host>:<port>" of the bound socket.
    [[nodiscard]] std::string baseUrl() const;
    [[nodiscard]] int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velko
