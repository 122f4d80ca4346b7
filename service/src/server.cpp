/*
 * Runs the HTTP API on top of cpp-httplib. Handlers are registered with `route` as method plus
 * segment pattern, and they live in a table that `match` searches on every request. Library
 * handlers for "/api…" (and for the "/book" and "/event" pages, rewritten under "/api/page") read
 * and limit bodies and then call `serve`. `serve` builds a `Request`, applies any injected fault,
 * and hands it to `handle`, which matches the route, authenticates, calls the handler and turns
 * exceptions into error answers. `write` then sends the answer either as a whole, possibly
 * gzipped, body or as an event stream. The expected sequence is: construct, register routes and
 * large-body limits, `bind`, then `run`. `stop` wakes sleepers and ends `run`, and the destructor
 * joins background threads.
 */
#include "server.h"

#include "auth/sessions.h"
#include "log.h"
#include "sse.h"

#include <httplib.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velko {

namespace {

// cpp-httplib listens with a backlog of 5; many clients connecting at once would see
// dropped SYNs and one-second retransmits. Listening again on the bound socket widens
// the queue.
class HttpServer : public httplib::Server {
public:
    // `svr_sock_` exists only after a successful bind, which is why `bind` calls this afterwards.
    void widenBacklog() { ::listen(svr_sock_, 1024); }
};

// Set by the pre-routing handler and read by the logger on the same pool thread. The default value
// means no start was recorded. The logger resets it after use, so a stale start never carries over
// to the next request.
thread_local std::chrono::steady_clock::time_point t_requestStart{};

const char *methodName(Method method)
{
    switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
    }
    // Reached only for values outside the listed ones. The empty name then shows up in the log
    // line.
    return "";
}

// Empty segments are dropped, so "/tasks//12/" gives ["tasks", "12"], and "" or "/" gives no
// segments. As a result, a trailing slash matches the same route.
std::vector<std::string> splitPath(std::string_view path)
{
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start < path.size()) {
        if (path[start] == '/') {
            ++start;
            continue;
        }
        const auto end = std::min(path.find('/', start), path.size());
        segments.emplace_back(path.substr(start, end - start));
        start = end;
    }
    return segments;
}

const char *statusText(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request body too large";
    case 414: return "Request address too long";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 431: return "Request headers too large";
    case 503: return "Service Unavailable";
    // For example, 429 gives "Request failed" and 502 gives "Internal Server Error".
    default: return status >= 500 ? "Internal Server Error" : "Request failed";
    }
}

// Request paths go to the log as they came, minus anything that could forge a line.
std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c);
    return out;
}

// One registered handler. `segments` is `splitPath` of the pattern, and `access` decides whether
// `handle` authenticates first.
struct Route {
    Method method;
    std::string pattern;
    std::vector<std::string> segments;  // "{...}" marks a placeholder
    Access access;
    Handler handler;

    [[nodiscard]] bool isParam(std::size_t i) const { return segments[i].starts_with("{"); }
};

} // namespace

// A per-path body limit set by `allowLargeBody`. `pattern` already carries the "/api" prefix,
// because it is matched against the raw request path. `detail` is the text of the 413 answer.
struct LargeBody {
    std::string pattern;  // full path
    std::size_t maxBytes;
    std::string detail;
};

// Shared state of one server. `routes` and `largeBodies` are filled before serving and only read
// while requests run.
struct Server::Impl {
    Options options;
    Database &database;
    Clock clock;
    FaultSwitch faults;
    HttpServer http;
    std::vector<Route> routes;
    std::vector<LargeBody> largeBodies;
    int port = 0;

    const LargeBody *largeBodyFor(std::string_view path) const
    {
        // The first registered entry that matches wins.
        for (const auto &entry : largeBodies) {
            if (pathMatches(entry.pattern, path))
                return &entry;
        }
        return nullptr;
    }

    // Guards `background`, because handlers may start tasks from several pool threads.
    std::mutex backgroundMutex;
    std::vector<std::thread> background;

    // `mutable` so that the const `stopping` can lock it. `stopRequested` only ever goes from
    // false to true.
    mutable std::mutex stopMutex;
    std::condition_variable stopCondition;
    bool stopRequested = false;

    Impl(Options o, Database &db) : options(std::move(o)), database(db) {}

    // The best route for the path with this method, or why there is none (404/405).
    const Route *match(Method method, const std::vector<std::string> &segments, std::vector<std::string> &params,
                       int &failure) const
    {
        // Example: GET "/tasks/{id}" and GET "/tasks/today" both fit "/tasks/today", and the
        // literal one wins. A path that fits only routes of other methods gives 405, and one that
        // fits no route at all gives 404.
        const Route *best = nullptr;
        bool otherMethod = false;
        for (const auto &route : routes) {
            if (route.segments.size() != segments.size())
                continue;
            bool fits = true;
            for (std::size_t i = 0; i < segments.size() && fits; ++i)
                fits = route.isParam(i) ? !segments[i].empty() : route.segments[i] == segments[i];
            if (!fits)
                continue;
            if (route.method != method) {
                otherMethod = true;
                continue;
            }
            if (!best || moreLiteral(route, *best))
                best = &route;
        }
        if (!best) {
            failure = otherMethod ? 405 : 404;
            return nullptr;
        }
        params.clear();
        // Parameters are collected in path order, one per placeholder of the chosen route.
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (best->isParam(i))
                params.push_back(segments[i]);
        }
        return best;
    }

    // Scans left to right. The first position where one route has a literal and the other a
    // placeholder decides. "/a/b/{y}" beats "/a/{x}/c" at the second segment. Equal shapes return
    // false, so the route registered first stays.
    static bool moreLiteral(const Route &a, const Route &b)
    {
        for (std::size_t i = 0; i < a.segments.size(); ++i) {
            if (a.isParam(i) != b.isParam(i))
                return !a.isParam(i);
        }
        return false;
    }

    void authenticate(Request &req)
    {
        const std::string authorization = req.header("Authorization");
        constexpr std::string_view scheme = "Bearer ";
        // The scheme is compared without regard to case, so "bearer abc" is accepted. A header of
        // just "Bearer " has no token and gets 401.
        if (authorization.size() <= scheme.size()
            || !std::equal(scheme.begin(), scheme.end(), authorization.begin(),
                           [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            throw HttpError(401, "Unauthorized");
        const std::string_view token = std::string_view(authorization).substr(scheme.size());
        req.m_identity = sessions::authenticate(req.db(), clock.now(), token);

        // The client also names its tenant and user; a token used under another
        // account's ids is a mix-up we refuse rather than silently follow.
        const std::string tenant = req.header("X-Tenant-ID");
        const std::string user = req.header("X-User-ID");
        // Either header may be absent, which skips that check. When present, it must equal the
        // decimal id text of the authenticated account.
        if ((!tenant.empty() && tenant != idText(req.m_identity->tenantId))
            || (!user.empty() && user != idText(req.m_identity->userId)))
            throw HttpError(403, "Tenant or user does not match the signed-in account");
    }

    Response handle(Request &req, Method method)
    {
        std::vector<std::string> params;
        int failure = 404;
        // Every path reaching here starts with "/api", either from the library's "/api" patterns
        // or from the "/api/page" rewrite. So "/api/tasks/7" gives ["tasks", "7"].
        const auto segments = splitPath(std::string_view(req.path()).substr(4));  // after "/api"
        const Route *route = match(method, segments, params, failure);
        if (!route)
            return Response::error(failure, failure == 405 ? "Method Not Allowed" : "Not Found");
        req.params = std::move(params);
        try {
            // Public routes skip authentication and have no identity.
            if (route->access == Access::User)
                authenticate(req);
            return route->handler(req);
        } catch (const HttpError &e) {
            return Response::error(e.status(), e.what());
        } catch (const nlohmann::json::exception &e) {
            // Reading a field with the wrong type is the caller's mistake, not ours.
            return Response::error(422, "Invalid field type in request body");
        } catch (const std::exception &e) {
            // The route pattern is logged, not the concrete request path.
            log::error(std::string("unhandled error in ") + methodName(method) + " " + route->pattern + ": "
                       + e.what());
            return Response::error(500, "Internal server error");
        }
    }

    // Answers are compressed here, with gzip at its fastest setting, and sent with their
    // length. Left to the library, every text answer would be compressed with brotli at its
    // slowest: about 300 ms for a week of calendar events, over a minute for a 28 MB mail.
    static constexpr std::size_t CompressFrom = 1024;

    static void writeWhole(Response res, httplib::Response &hres, bool acceptsGzip)
    {
        // The body moves into a shared pointer owned by the content provider, so it lives until
        // the library has sent it, which happens after this function returns.
        auto body = std::make_shared<std::string>(std::move(res.body));
        if (acceptsGzip && body->size() >= CompressFrom) {
            // If compression fails, the original body goes out without Content-Encoding.
            if (std::string packed; gzipFast(*body, packed)) {
                *body = std::move(packed);
                hres.set_header("Content-Encoding", "gzip");
            }
        }
        hres.set_header("Vary", "Accept-Encoding");
        // The library asks for slices. Each call writes at most the rest of the body from
        // `offset`.
        hres.set_content_provider(body->size(), res.contentType,
                                  [body](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                                      const std::size_t n = std::min(length, body->size() - offset);
                                      return sink.write(body->data() + offset, n);
                                  });
    }

    static bool gzipFast(const std::string &in, std::string &out)
    {
        z_stream zs{};
        // Window bits 15 + 16 select the gzip wrapper in zlib.
        if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        // `deflateBound` gives the worst-case output size, so a single `Z_FINISH` call can finish
        // the stream. Anything short of `Z_STREAM_END` counts as failure.
        out.resize(deflateBound(&zs, uLong(in.size())));
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
        zs.avail_in = uInt(in.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        const int result = deflate(&zs, Z_FINISH);
        out.resize(zs.total_out);
        deflateEnd(&zs);
        return result == Z_STREAM_END;
    }

    void serve(const httplib::Request &hreq, const std::string &body, httplib::Response &hres, Method method,
               std::vector<FormPart> form = {}, const std::string &routedPath = {})
    {
        // A non-empty `routedPath` replaces the real path. This is how the page routes reach
        // handlers under "/api/page".
        Request req(*owner, hreq.method, routedPath.empty() ? hreq.path : routedPath);
        req.form = std::move(form);
        req.queryItems.insert(hreq.params.begin(), hreq.params.end());
        req.headers.assign(hreq.headers.begin(), hreq.headers.end());
        req.m_body = &body;

        std::optional<FaultRule> fault;
        // Paths under "/api/__admin" are never faulted, so the admin routes remain reachable while
        // faults are active.
        if (options.faultInjection && !req.path().starts_with("/api/__admin"))
            fault = faults.take(hreq.method, hreq.path);
        // A stall is cut short by `stop`.
        if (fault && fault->stall.count() > 0)
            sleepUnlessStopping(fault->stall);

        // A fault with a status replaces the answer completely, and the handler never runs.
        Response res = fault && fault->status ? Response::error(*fault->status, fault->detail) : handle(req, method);
        if (fault && fault->malformed && !res.stream)
            res.body = malform(res.body);
        const bool acceptsGzip = hreq.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
        write(std::move(res), hres, fault, acceptsGzip);
    }

    void write(Response res, httplib::Response &hres, const std::optional<FaultRule> &fault, bool acceptsGzip)
    {
        hres.status = res.status;
        for (auto &[name, value] : res.headers)
            hres.set_header(name, value);
        // A non-stream answer with an empty body and no content type is sent with no content at
        // all.
        if (!res.stream) {
            if (!res.body.empty())
                writeWhole(std::move(res), hres, acceptsGzip);
            else if (!res.contentType.empty())
                hres.set_content(std::string(), res.contentType);
            return;
        }
        // The fault settings are copied into the provider, because it runs after this call has
        // returned. -1 means the fault is not set.
        const int cutAfter = fault && fault->cutAfterLines ? *fault->cutAfterLines : -1;
        const bool malformed = fault && fault->malformed;
        const int failAfter = fault && fault->errorAfterLines ? *fault->errorAfterLines : -1;
        std::string failDetail = fault ? fault->detail : std::string();
        hres.set_header("Cache-Control", "no-cache");
        // Asks a proxy in front of the server, such as nginx, not to buffer the stream, so events
        // arrive as they are sent.
        hres.set_header("X-Accel-Buffering", "no");
        hres.set_chunked_content_provider(
            "text/event-stream",
            [this, producer = std::move(res.stream), cutAfter, malformed, failAfter,
             failDetail = std::move(failDetail)](std::size_t, httplib::DataSink &sink) {
                WriterEventSink out(
                    [&sink](std::string_view bytes) {
                        // A sink whose connection has gone away makes every write fail. That lets
                        // the producer notice and stop.
                        return (!sink.is_writable || sink.is_writable()) && sink.write(bytes.data(), bytes.size());
                    },
                    [this](std::chrono::milliseconds d) { return sleepUnlessStopping(d); }, cutAfter);
                if (failAfter >= 0)
                    out.failAfter(failAfter, failDetail);
                if (malformed)
                    out.sendPayload("{\"token\": \"unterminated");
                try {
                    producer(out);
                } catch (const HttpError &e) {
                    // A producer's exception becomes one final error event in the stream, because
                    // the status line has already been sent.
                    out.send({{"error", e.what()}});
                } catch (const std::exception &e) {
                    log::error(std::string("event stream failed: ") + e.what());
                    out.send({{"error", "Internal server error"}});
                }
                // Returning false drops the connection without the closing chunk:
                // the client sees a stream that broke off.
                if (!out.finish())
                    return false;
                sink.done();
                return true;
            });
    }

    // Returns true if the full duration passed, and false as soon as `stop` was requested. A stop
    // during a 2 s stall returns false at once.
    bool sleepUnlessStopping(std::chrono::milliseconds duration)
    {
        std::unique_lock lock(stopMutex);
        return !stopCondition.wait_for(lock, duration, [this] { return stopRequested; });
    }

    // Back-pointer set in the `Server` constructor. Every `Request` is built against it.
    Server *owner = nullptr;
};

Server::Server(Options options, Database &database) : d(std::make_unique<Impl>(std::move(options), database))
{
    d->owner = this;
    auto &http = d->http;
    const int threads = d->options.threads;
    // Each server uses a pool of `options.threads` workers. One keep-alive connection serves up to
    // 1000 requests and waits 5 s between them.
    http.new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    http.set_payload_max_length(d->options.maxBodyBytes);
    http.set_tcp_nodelay(true);
    http.set_keep_alive_max_count(1000);
    http.set_keep_alive_timeout(5);

    http.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        t_requestStart = std::chrono::steady_clock::now();
        // `Unhandled` lets normal routing go on after the start time has been recorded.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // Answers the library makes by itself (unknown paths, oversized bodies, broken
    // requests) get the same {"detail": ...} shape as ours.
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // Only answers that have no body and no provider yet are filled in, so error bodies from
        // our own handlers and streams stay as they are.
        if (res.body.empty() && !res.content_provider_)
            res.set_content(json({{"detail", statusText(res.status)}}).dump(), "application/json");
    });
    // Any exception that escapes a library handler becomes a JSON 500.
    http.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
        res.status = 500;
        res.set_content(json({{"detail", "Internal server error"}}).dump(), "application/json");
    });

    // One line per request: method, path without query, status, duration. Never
    // headers, bodies or query strings: those carry tokens and passwords.
    http.set_logger([](const httplib::Request &req, const httplib::Response &res) {
        // Checked first, so nothing is formatted when info logging is off.
        if (!log::enabled(LogLevel::Info))
            return;
        double millis = 0;
        if (t_requestStart != std::chrono::steady_clock::time_point{}) {
            millis = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart)
                         .count();
            t_requestStart = {};
        }
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.2fms", millis);
        // A line reads like "GET /api/tasks 200 1.23ms". An empty method or path prints as "-".
        log::info((req.method.empty() ? std::string("-") : printable(req.method)) + " "
                  + (req.path.empty() ? std::string("-") : printable(req.path)) + " " + std::to_string(res.status)
                  + " " + duration);
    });

    // Matches "/api" and "/api/…", but not "/apix".
    const std::string api = R"(/api(/.*)?)";
    http.Get(api, [this](const httplib::Request &req, httplib::Response &res) {
        d->serve(req, req.body, res, Method::Get);
    });
    // Bodies are read here rather than by the library: it enforces the size limit
    // only on bodies that announce their length, and a chunked one could otherwise
    // grow without bound.
    auto withBody = [this](Method method) {
        return [this, method](const httplib::Request &req, httplib::Response &res,
                              const httplib::ContentReader &reader) {
            // A request that announces neither a length nor chunks has no body (what
            // `curl -X POST` sends); asking the library for one would wait until the
            // client hangs up and then fail the request.
            if (!req.has_header("Content-Length") && !req.has_header("Transfer-Encoding")) {
                d->serve(req, std::string(), res, method);
                return;
            }
            const LargeBody *large = d->largeBodyFor(req.path);
            const std::size_t limit = large ? large->maxBytes : d->options.maxBodyBytes;
            // Past the limit the rest is read and dropped so the connection stays in
            // step for the next request, up to a point where hanging up is cheaper.
            const std::size_t drainLimit = std::max<std::size_t>(limit * 4, 16 << 20);
            std::string body;
            std::size_t received = 0;
            std::vector<FormPart> form;
            // Makes a callback that appends to the given string. `received` is shared across all
            // form parts, so the limit applies to the whole request, not to each part.
            auto receive = [&](std::string &into) {
                return [&](const char *data, std::size_t size) {
                    received += size;
                    if (received <= limit)
                        into.append(data, size);
                    return received <= drainLimit;
                };
            };
            // The library parses forms itself and hands over their parts one by one.
            const bool complete = req.is_multipart_form_data()
                ? reader(
                      [&](const httplib::MultipartFormData &part) {
                          // Each new part header starts a new entry. More than 100 parts stops the
                          // read. Data arriving before any part header is refused.
                          form.push_back({part.name, part.filename, part.content_type, {}});
                          return form.size() <= 100;
                      },
                      [&](const char *data, std::size_t size) {
                          return !form.empty() && receive(form.back().content)(data, size);
                      })
                : reader(receive(body));
            // A body that announced a length over the limit was skipped by the
            // library, which marks the answer 413 itself.
            const bool tooLarge = received > limit || (!complete && res.status == 413);
            if (tooLarge || !complete) {
                // 413 uses the large-body entry's text when there is one. Otherwise, and for 400,
                // the generic status text is used.
                res.status = tooLarge ? 413 : 400;
                res.set_content(json({{"detail", tooLarge && large ? large->detail : statusText(res.status)}}).dump(),
                                "application/json");
                return;
            }
            d->serve(req, body, res, method, std::move(form));
        };
    };
    // Pages people open in a browser (a guest's booking page, an event's page) live
    // outside "/api"; they are answered by the public routes under "/api/page".
    const std::string pages = R"(/(book|event)/[^?]*)";
    http.Get(pages, [this](const httplib::Request &req, httplib::Response &res) {
        d->serve(req, req.body, res, Method::Get, {}, "/api/page" + req.path);
    });
    http.Post(pages, [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
        // A form of a few fields: anything larger is not one of ours.
        std::string body;
        bool tooLarge = false;
        reader([&](const char *data, std::size_t size) {
            // Anything past 16 KiB stops the read, and the request gets 413 with no body set here.
            if (body.size() + size > 16384)
                tooLarge = true;
            else
                body.append(data, size);
            return !tooLarge;
        });
        if (tooLarge) {
            res.status = 413;
            return;
        }
        d->serve(req, body, res, Method::Post, {}, "/api/page" + req.path);
    });
    http.Post(api, withBody(Method::Post));
    http.Put(api, withBody(Method::Put));
    http.Patch(api, withBody(Method::Patch));
    http.Delete(api, withBody(Method::Delete));
}

Server::~Server()
{
    // Stopping first wakes any task sleeping in `sleepUnlessStopping`, so the joins below can
    // return.
    stop();
    std::vector<std::thread> tasks;
    {
        std::lock_guard lock(d->backgroundMutex);
        // The threads are swapped out and joined outside the lock, so a task that calls
        // `runInBackground` while finishing cannot block on the lock held here.
        tasks.swap(d->background);
    }
    for (auto &task : tasks)
        task.join();
}

void Server::runInBackground(std::function<void()> task)
{
    std::lock_guard lock(d->backgroundMutex);
    // The thread starts right away. A `std::exception` from the task is logged instead of ending
    // the process.
    d->background.emplace_back([task = std::move(task)] {
        try {
            task();
        } catch (const std::exception &e) {
            log::error(std::string("background task failed: ") + e.what());
        }
    });
}

void Server::route(Method method, std::string_view pattern, Access access, Handler handler)
{
    auto segments = splitPath(pattern);
    for (const auto &existing : d->routes) {
        // Segments are compared after `splitPath`, so "/tasks" and "/tasks/" under the same method
        // count as the same route.
        if (existing.method == method && existing.segments == segments)
            throw std::logic_error("route registered twice: " + std::string(pattern));
    }
    d->routes.push_back({method, std::string(pattern), std::move(segments), access, std::move(handler)});
}

void Server::allowLargeBody(std::string_view pathPattern, std::size_t maxBytes, std::string detail)
{
    // The stored pattern gets the "/api" prefix, because `largeBodyFor` is given full request
    // paths.
    d->largeBodies.push_back({"/api" + std::string(pathPattern), maxBytes, std::move(detail)});
    // The library refuses announced lengths over its own limit before we see the body.
    std::size_t largest = d->options.maxBodyBytes;
    for (const auto &entry : d->largeBodies)
        largest = std::max(largest, entry.maxBytes);
    // The library limit becomes the largest of all limits, so announced bodies reach our reader,
    // and the exact per-path limit is enforced there. Example: default 1 MiB plus one 50 MiB entry
    // lets the library accept 50 MiB everywhere, while other paths are still cut at 1 MiB.
    d->http.set_payload_max_length(largest);
}

int Server::bind()
{
    // Port 0 lets the system choose, and the chosen port is returned. A fixed port is returned as
    // given, or -1 if binding fails.
    const int port = d->options.port == 0 ? d->http.bind_to_any_port(d->options.host)
                                          : (d->http.bind_to_port(d->options.host, d->options.port)
                                                 ? d->options.port
                                                 : -1);
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + d->options.host + ":" + std::to_string(d->options.port));
    d->http.widenBacklog();
    d->port = port;
    return port;
}

void Server::run()
{
    // Blocks serving requests until `stop`. If `stop` came before `run`, it returns at once
    // without serving.
    if (!stopping())
        d->http.listen_after_bind();
}

void Server::stop()
{
    {
        std::lock_guard lock(d->stopMutex);
        // The flag is set under the lock before notifying, so a sleeper checking its predicate
        // cannot miss it.
        d->stopRequested = true;
    }
    d->stopCondition.notify_all();
    d->http.stop();
}

bool Server::stopping() const
{
    std::lock_guard lock(d->stopMutex);
    return d->stopRequested;
}

bool Server::sleepUnlessStopping(std::chrono::milliseconds duration) { return d->sleepUnlessStopping(duration); }

Database &Server::database() { return d->database; }

const Options &Server::options() const { return d->options; }

Clock &Server::clock() { return d->clock; }

FaultSwitch &Server::faults() { return d->faults; }

std::string Server::baseUrl() const
{
    const std::string &host = d->options.host;
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(d->port);
}

int Server::port() const { return d->port; }

} // namespace velko
