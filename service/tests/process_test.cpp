// Runs the real executable the way the client's tests and developers do.

#include "test_support.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Declared so that posix_spawn can hand the child the test's own environment.
extern char **environ;

namespace velko::test {
namespace {

// Owns one spawned service binary: its pid, the read ends of pipes carrying its stdout and stderr,
// and a temporary directory holding its database. Construct it, read the ready line, then stop it.
// The destructor kills whatever is still running and removes the directory.
class ServiceProcess {
public:
    explicit ServiceProcess(std::vector<std::string> args)
    {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/velko-service-proc-XXXXXX";
        m_dir = mkdtemp(pattern);
        // The fixed arguments go first, with the binary path as argv[0], port 0, and a fresh
        // database in the temporary directory. The real port is read back from the ready line.
        // Caller arguments follow, so {"--seed","demo"} becomes BINARY --port 0 --db
        // DIR/service.db --seed demo.
        args.insert(args.begin(), {VELKO_SERVICE_BINARY, "--port", "0", "--db", m_dir + "/service.db"});
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child gets the write ends as its descriptors 1 and 2 and closes the read ends.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char *> argv;
        // a.data() points into args, which outlives the spawn because it is the constructor's own
        // parameter.
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn does not search PATH, so argv[0] must be the binary's full path.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            throw std::runtime_error("cannot start the service");
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copies of the write ends. Without this, reads would never see end
        // of file and errorOutput would block forever.
        close(out[1]);
        close(err[1]);
        m_out = out[0];
        m_err = err[0];
    }

    // m_pid is -1 once stop has reaped the child, so only a service that is still running gets
    // killed and reaped here.
    ~ServiceProcess()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_out);
        close(m_err);
        std::filesystem::remove_all(m_dir);
    }

    // The first line on standard output, waiting up to `seconds`.
    std::string readyLine(int seconds = 10)
    {
        // Reads one byte at a time so nothing past the newline is consumed, and each byte gets a
        // fresh wait of `seconds`. A timeout, an error or end of file returns the partial line,
        // which is empty when the service exits without printing anything.
        std::string line;
        char c;
        pollfd p{m_out, POLLIN, 0};
        while (poll(&p, 1, seconds * 1000) > 0 && read(m_out, &c, 1) == 1) {
            if (c == '\n')
                return line;
            line.push_back(c);
        }
        return line;
    }

    // Sends the signal and answers the exit status, or -1 if it did not stop in time.
    int stop(int signal, int seconds = 10)
    {
        // Signal 0 sends nothing, so stop(0) only waits for a process that is ending on its own.
        kill(m_pid, signal);
        // Polls every 10 ms, so seconds*100 tries add up to `seconds`; for example, 10 seconds
        // gives 1000 tries.
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                // Death by a signal maps to 128 plus the signal number, so SIGKILL (9) would give
                // 137. Setting m_pid to -1 keeps the destructor from signalling a pid that has
                // already been reaped.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            usleep(10'000);
        }
        return -1;
    }

    // Everything written to standard error (after the process ended).
    std::string errorOutput()
    {
        // Reads until end of file, which comes only after the child has exited. Call this after
        // stop, because while the service runs it blocks.
        std::string all;
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_err, buffer, sizeof buffer)) > 0)
            all.append(buffer, std::size_t(n));
        return all;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_dir;
};

int portOf(const std::string &readyLine)
{
    std::smatch m;
    return std::regex_match(readyLine, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")) ? std::stoi(m[1])
                                                                                                  : 0;
}

// Signs in to the seeded demo account with a chosen password and calls several routes. It then
// checks that stderr holds none of the secrets used and exactly one access line per request.
TEST(Process, DemoSignInWorksAndTheLogKeepsNoSecrets)
{
    ServiceProcess service({"--seed", "demo", "--password-hash-cost", "fast", "--demo-password", "hemmelig-demo-42"});
    const std::string ready = service.readyLine();
    const int port = portOf(ready);
    ASSERT_GT(port, 0) << "ready line: " << ready;

    httplib::Client client("127.0.0.1", port);
    auto login = client.Post("/api/auth/login", R"({"email": "demo@velko.example", "password": "hemmelig-demo-42"})",
                             "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200) << login->body;
    const auto session = sessionFrom(json::parse(login->body));
    const httplib::Headers auth = {{"Authorization", "Bearer " + session.token}};
    // The query carries a marker value so that the log check below can show query strings are kept
    // out of the log.
    auto profile = client.Get("/api/auth/profile?leak=querysecret", auth);
    ASSERT_TRUE(profile);
    EXPECT_EQ(json::parse(profile->body)["email"], "demo@velko.example");
    auto notes = client.Get("/api/auth/notifications?page=1&page_size=20", auth);
    ASSERT_TRUE(notes);
    EXPECT_FALSE(json::parse(notes->body)["notifications"].empty());
    // The answers to refresh and forgot-password are not checked. These calls are made only for
    // the log lines they produce.
    client.Post("/api/auth/refresh", json({{"refresh_token", session.refresh}}).dump(), "application/json");
    client.Post("/api/auth/forgot-password", R"({"email": "demo@velko.example"})", "application/json");

    EXPECT_EQ(service.stop(SIGTERM), 0);
    const std::string log = service.errorOutput();
    // "vkp_" is checked as a bare prefix, so any occurrence of it in the log fails the test.
    for (const std::string &secret : {session.token, session.refresh, std::string("hemmelig-demo-42"),
                                      std::string("querysecret"), std::string("vkp_")})
        EXPECT_EQ(log.find(secret), std::string::npos) << "log holds " << secret << ":\n" << log;

    // One line per request: method, path, status, duration.
    const std::regex requestLine(R"(^\S+ INFO (GET|POST) (/api/\S+) (\d{3}) \d+\.\d\dms$)");
    // Lines that do not match, such as the reset notice, are ignored. The expected entries carry
    // no query string, so a logged query would also fail the comparison.
    std::vector<std::string> seen;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, requestLine))
            seen.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    // Workers write their line after answering, so neighbours may swap places.
    std::vector<std::string> expected = {
        "POST /api/auth/login 200", "GET /api/auth/profile 200", "GET /api/auth/notifications 200",
        "POST /api/auth/refresh 200", "POST /api/auth/forgot-password 202"};
    // Sorting both sides compares them as multisets. That tolerates reordering but still catches a
    // missing or duplicated line.
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << log;
    EXPECT_NE(log.find("reset requested"), std::string::npos);
}

// An interrupt must end the service with status 0, just as SIGTERM does above.
TEST(Process, StopsCleanlyOnInterrupt)
{
    ServiceProcess service({"--password-hash-cost", "fast"});
    ASSERT_GT(portOf(service.readyLine()), 0);
    EXPECT_EQ(service.stop(SIGINT), 0);
}

TEST(Process, RefusesBadCommandLines)
{
    // Each command line is invalid, and the service must exit with status 2 before printing a
    // ready line. Port 99999 lies above the TCP maximum of 65535.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--port", "99999"},
                                                 std::vector<std::string>{"--seed", "production"},
                                                 std::vector<std::string>{"--password-hash-cost", "none"}}) {
        ServiceProcess service(args);
        EXPECT_EQ(service.readyLine(5), "");
        // stop(0) only waits, so the status returned is the service's own exit code.
        EXPECT_EQ(service.stop(0), 2) << args[0];
    }
}

// Starts the service with a folder of fixture .eml files to import into the demo mailbox and finds
// one imported message through the API. It then checks the log's skip warning for each bad file
// and the final totals.
TEST(Process, ImportsMailAtStartAndLogsWhatItSkipped)
{
    const std::string folder = std::string(VELKO_SERVICE_FIXTURES) + "/eml";
    ServiceProcess service({"--seed", "demo", "--password-hash-cost", "fast", "--import-mail", folder});
    const int port = portOf(service.readyLine());
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    auto login = client.Post("/api/auth/login", R"({"email": "demo@velko.example", "password": "velko-demo-2026"})",
                             "application/json");
    ASSERT_TRUE(login);
    const httplib::Headers auth = {{"Authorization", "Bearer " + sessionFrom(json::parse(login->body)).token}};
    // Found by its sender's name, which the file has in latin-1.
    auto found = client.Get("/api/emails?folder=all&q=N%C3%B8rgaard", auth);
    ASSERT_TRUE(found);
    const json mails = json::parse(found->body);
    ASSERT_EQ(mails.size(), 1u) << found->body;
    EXPECT_EQ(mails[0]["subject"], "Carport i Hasselager");

    EXPECT_EQ(service.stop(SIGTERM), 0);
    const std::string log = service.errorOutput();
    // The broken-boundary warning is matched by its prefix only, so its reason text may vary.
    for (const char *line : {"WARN skipped empty.eml: empty file", "WARN skipped junk.eml: not a mail message",
                             "WARN skipped broken-boundary.eml: ", "WARN skipped truncated.eml: truncated",
                             "INFO imported 5, skipped 4"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " not in:\n" << log;
}

TEST(Process, DoesNotStartWithoutTheMailToImportOrAMailboxForIt)
{
    const std::string fixtures = std::string(VELKO_SERVICE_FIXTURES) + "/eml";
    // Import fails in two ways here: the folder is missing, or --seed demo is absent. Either must
    // end the service with status 1, no ready line, and a stderr message naming the option.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--seed", "demo", "--import-mail", "/nonexistent/velko-mail"},
          std::vector<std::string>{"--import-mail", fixtures}}) {
        ServiceProcess service(args);
        EXPECT_EQ(service.readyLine(5), "") << args.back();
        EXPECT_EQ(service.stop(0), 1) << args.back();
        EXPECT_NE(service.errorOutput().find("--import-mail"), std::string::npos);
    }
}

} // namespace
} // namespace velko::test
