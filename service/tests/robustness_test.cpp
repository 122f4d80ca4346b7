/*
 * Tests how the in-process service handles malformed or oversized requests, unknown routes, the
 * fault-injection admin switch and server-sent event streams. Most tests build a TestService and
 * talk to it through its send, get, sendRaw and stream helpers. exchangeRaw writes bytes on a bare
 * socket for requests the client library would not form. The fault tests arm rules through
 * /api/__admin/faults, which answers only when the setup enables fault injection, and each rule
 * acts on the matching requests that follow it. addStreamRoute registers a streaming route that
 * exists only in tests, and readStream reads it back.
 */
#include "sse.h"
#include "test_support.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace velko::test {
namespace {

using namespace std::chrono_literals;

// Each case pairs a body with the status it must draw. Bodies that do not parse, including invalid
// UTF-8, give 400, while well-formed JSON of the wrong shape or type gives 422. Every answer must
// also carry a detail text.
TEST(Robustness, BrokenBodiesGetAClearClientError)
{
    TestService svc;
    const std::vector<std::tuple<const char *, std::string, int>> cases = {
        {"cut-off JSON", R"({"email": "a@b.dk", "password": )", 400},
        {"not JSON at all", "email=a@b.dk", 400},
        {"empty body", "", 400},
        {"JSON but not an object", R"(["a@b.dk"])", 422},
        {"a bare string", R"("a@b.dk")", 422},
        {"field of the wrong type", R"({"email": 42, "password": "x"})", 422},
        {"invalid UTF-8", "{\"email\": \"\xff\xfe\", \"password\": \"x\"}", 400},
    };
    for (const auto &[what, body, status] : cases) {
        const auto reply = svc.sendRaw("POST", "/api/auth/login", body, "application/json");
        EXPECT_EQ(reply.status, status) << what;
        EXPECT_FALSE(reply.detail().empty()) << what << ": " << reply.body;
    }
}

// Sends REQUEST as written on a fresh connection and answers what arrives within two
// seconds, up to the end of the answer's head.
std::string exchangeRaw(int port, const std::string &request)
{
    // SOCK_CLOEXEC keeps the socket from being inherited by any process spawned while it is open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The two-second receive timeout makes recv fail instead of blocking when the server sends
    // nothing, which ends the read loop below.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
        && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Reading stops at the blank line that ends the headers, so a body or a connection kept
        // open is never waited for. A failed connect or short send leaves the answer empty.
        while (answer.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return answer;
}

// A POST with neither a body nor Content-Length, on a connection kept open, must be taken as an
// empty body rather than left waiting for bytes that never come.
TEST(Robustness, PostWithoutBodyOrLengthReadsAsEmpty)
{
    TestService svc;
    const auto s = svc.signup("nobody@example.dk");
    // What `curl -X POST` sends: no body, no Content-Length, the connection kept open.
    const auto answer = exchangeRaw(svc.server().port(),
                                    "POST /api/auth/notifications/mark-all-read HTTP/1.1\r\n"
                                    "Host: 127.0.0.1\r\nAuthorization: Bearer "
                                        + s.token + "\r\n\r\n");
    // Only the status line is checked. A timeout yields an empty answer, which fails this check.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 ")) << answer;
}

TEST(Robustness, OversizedBodyIsRefusedAndTheServiceCarriesOn)
{
    // huge is about 200 KiB of JSON, far over the limit, so both the declared-length form and the
    // chunked form must draw 413.
    TestService svc;  // 64 KiB limit
    const std::string huge = R"({"email": ")" + std::string(200 * 1024, 'a') + R"("})";
    const auto reply = svc.sendRaw("POST", "/api/auth/check-email", huge, "application/json");
    EXPECT_EQ(reply.status, 413);
    EXPECT_FALSE(reply.detail().empty());

    // Without a declared length the body arrives in chunks; the limit holds too.
    httplib::Client client("127.0.0.1", svc.server().port());
    // A content provider with no length makes the client use chunked transfer encoding. It writes
    // the body in 8192-byte slices from the given offset and then marks the body done.
    auto chunked = client.Post(
        "/api/auth/check-email", {},
        [&](std::size_t offset, httplib::DataSink &sink) {
            for (std::size_t at = offset; at < huge.size(); at += 8192)
                sink.write(huge.data() + at, std::min<std::size_t>(8192, huge.size() - at));
            sink.done();
            return true;
        },
        "application/json");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->status, 413);
    // The same connection is still in step for the next request.
    auto next = client.Post("/api/auth/check-email", R"({"email": "a@b.dk"})", "application/json");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    // A separate request through TestService confirms that the server as a whole still answers.
    EXPECT_EQ(svc.send("POST", "/api/auth/check-email", {{"email", "a@b.dk"}}).status, 200);
}

TEST(Robustness, UnknownPathsAndMethodsAnswerInJson)
{
    TestService svc;
    const auto s = svc.signup("paths@example.dk");
    const std::vector<std::tuple<std::string, std::string, int>> cases = {
        {"GET", "/api/no/such/thing", 404},
        {"GET", "/not-api", 404},
        {"PUT", "/api/auth/profile", 405},
        {"GET", "/api/auth/login", 405},
    };
    for (const auto &[method, path, status] : cases) {
        // GET is sent without a body and other methods with an empty object, so every request is
        // well formed and the status depends only on the method and path.
        const auto reply = svc.send(method, path, method == "GET" ? json() : json::object(), s.token);
        EXPECT_EQ(reply.status, status) << method << " " << path;
        EXPECT_FALSE(reply.detail().empty()) << method << " " << path;
    }
}

// Without faultInjection in the setup, the admin routes answer 404 like any unknown path, and
// ordinary routes behave normally.
TEST(FaultSwitch, IsAbsentUnlessEnabled)
{
    TestService svc;
    EXPECT_EQ(svc.send("POST", "/api/__admin/faults", {{"path", "/api/auth/login"}, {"status", 500}}).status, 404);
    EXPECT_EQ(svc.get("/api/__admin/outbox").status, 404);
    EXPECT_EQ(svc.send("POST", "/api/auth/check-email", {{"email", "a@b.dk"}}).status, 200);
}

TEST(FaultSwitch, AnswersChosenStatusForTheNextRequestsThenStops)
{
    TestService svc(TestService::Setup{.faultInjection = true});
    const auto s = svc.signup("faults@example.dk");
    // The pattern has no /api prefix, yet it matches the /api routes below. The trailing * also
    // covers /notifications/unread-count, the lowercase method still matches GET, and count 2 lets
    // the rule fire twice.
    auto armed = svc.send("POST", "/api/__admin/faults",
                          {{"path", "/auth/notifications*"}, {"method", "get"}, {"count", 2}, {"status", 503}});
    ASSERT_EQ(armed.status, 201) << armed.body;

    EXPECT_EQ(svc.get("/api/auth/profile", s.token).status, 200) << "other paths untouched";
    EXPECT_EQ(svc.send("POST", "/api/auth/notifications/mark-all-read", nullptr, s.token).status, 200)
        << "other methods untouched";
    // The first two matching GETs use up the count and the third passes through. The spent rule is
    // then gone from the list.
    const auto first = svc.get("/api/auth/notifications?page=1", s.token);
    EXPECT_EQ(first.status, 503);
    EXPECT_FALSE(first.detail().empty());
    EXPECT_EQ(svc.get("/api/auth/notifications/unread-count", s.token).status, 503);
    EXPECT_EQ(svc.get("/api/auth/notifications", s.token).status, 200);
    EXPECT_TRUE(svc.get("/api/__admin/faults").data()["faults"].empty());

    // A 401 from the switch comes before any token check, as a dead session would.
    svc.send("POST", "/api/__admin/faults", {{"path", "/api/auth/profile"}, {"status", 401}, {"detail", "Invalid token"}});
    // The rule's detail field becomes the detail of the faked answer.
    EXPECT_EQ(svc.get("/api/auth/profile", s.token).detail(), "Invalid token");

    // A rule is refused with 422 in each of these cases: it has no action, its status is not a
    // valid HTTP status (42), it lacks a path, it asks for zero firings, or it names an unknown
    // field.
    const std::vector<json> invalid = {
        {{"path", "/api/x"}},
        {{"path", "/api/x"}, {"status", 42}},
        {{"status", 500}},
        {{"path", "/api/x"}, {"status", 500}, {"count", 0}},
        {{"path", "/api/x"}, {"explode", true}},
    };
    for (const auto &body : invalid)
        EXPECT_EQ(svc.send("POST", "/api/__admin/faults", body).status, 422) << body.dump();
}

TEST(FaultSwitch, StallsAndMalformsAnswers)
{
    TestService svc(TestService::Setup{.faultInjection = true});
    const auto s = svc.signup("stall@example.dk");
    // A stall rule delays the real answer by the given milliseconds without changing its status.
    svc.send("POST", "/api/__admin/faults", {{"path", "/api/auth/profile"}, {"stall_ms", 300}});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(svc.get("/api/auth/profile", s.token).status, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

    // A malformed rule keeps the status and the JSON content type but breaks the body, so parsing
    // yields a discarded value. The next request is whole again, so the rule fired only once.
    svc.send("POST", "/api/__admin/faults", {{"path", "/api/auth/profile"}, {"malformed", true}});
    const auto broken = svc.get("/api/auth/profile", s.token);
    EXPECT_EQ(broken.status, 200);
    EXPECT_EQ(broken.header("Content-Type"), "application/json");
    EXPECT_TRUE(broken.data().is_discarded()) << broken.body;
    EXPECT_FALSE(svc.get("/api/auth/profile", s.token).data().is_discarded());
}

// A route that streams `count` events 100 ms apart, as the draft routes will.
void addStreamRoute(Server &server)
{
    // The route reads count from the body, defaulting to 3. It sends a status event, then count
    // token events each after a 100 ms pause, then a metadata event, and it stops early if a pause
    // or send reports failure. The closing [DONE] line that readers see is never sent here.
    server.route(Method::Post, "/test/stream", Access::Public, [](Request &req) {
        const int count = int(req.json().value("count", 3));
        return Response::eventStream([count](EventSink &out) {
            out.send({{"status", "thinking"}});
            for (int i = 1; i <= count; ++i) {
                if (!out.pause(100ms) || !out.send({{"token", "ord" + std::to_string(i) + " "}}))
                    return;
            }
            out.send({{"metadata", {{"draft_id", "7"}}}});
        });
    });
}

// The route is registered as /test/stream but read at /api/test/stream, so extra routes are served
// under the /api prefix.
StreamRead readStream(TestService &svc, const json &body) { return svc.stream("/api/test/stream", body); }

TEST(EventStream, SendsEachEventAsItHappensThenDone)
{
    TestService svc(TestService::Setup{.extraRoutes = addStreamRoute});
    // With count 3 the stream carries one status event, three tokens, one metadata event and the
    // closing [DONE], six lines in all.
    const auto read = readStream(svc, {{"count", 3}});
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.contentType, "text/event-stream");
    const std::vector<std::string> expected = {
        R"(data: {"status":"thinking"})", R"(data: {"token":"ord1 "})", R"(data: {"token":"ord2 "})",
        R"(data: {"token":"ord3 "})",     R"(data: {"metadata":{"draft_id":"7"}})", "data: [DONE]",
    };
    EXPECT_EQ(read.lines, expected);
    // Flushed one by one, not gathered up: the first event arrives well before the last.
    ASSERT_EQ(read.arrivals.size(), expected.size());
    // Three 100 ms pauses separate the first event from the last, about 300 ms in total. The 250
    // ms bound leaves slack for timing, yet it would fail if every event were held back until the
    // end.
    EXPECT_GE(read.arrivals.back() - read.arrivals.front(), 250ms);
}

TEST(EventStream, FaultSwitchCutsTheStreamAfterSomeLines)
{
    TestService svc(TestService::Setup{.faultInjection = true, .extraRoutes = addStreamRoute});
    // cut_after_lines 2 lets two data lines through and then drops the connection, so the reader
    // gets only the status event and the first token.
    svc.send("POST", "/api/__admin/faults", {{"path", "/api/test/stream"}, {"cut_after_lines", 2}});
    const auto cut = readStream(svc, {{"count", 3}});
    EXPECT_EQ(cut.lines, (std::vector<std::string>{R"(data: {"status":"thinking"})", R"(data: {"token":"ord1 "})"}));
    EXPECT_FALSE(cut.complete) << "the connection breaks off instead of ending the chunked body";

    // The next stream is whole again.
    EXPECT_EQ(readStream(svc, {{"count", 1}}).lines.back(), "data: [DONE]");
}

} // namespace
} // namespace velko::test
