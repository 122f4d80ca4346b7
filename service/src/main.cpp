/*
 * Starts the service. It parses the command line and blocks SIGINT and SIGTERM in the main thread
 * before any other thread exists. It then opens the database, optionally seeds the demo account
 * and imports mail, binds the server, and runs it until a dedicated signal thread calls stop. Any
 * exception during start-up or running is logged and gives exit code 1.
 */
#include "auth/crypto.h"
#include "db/database.h"
#include "log.h"
#include "mail/import.h"
#include "options.h"
#include "routes/routes.h"
#include "seed/seed.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char **argv)
{
    using namespace velko;
    const auto parsed = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    // No options means help or an error: help text goes to stdout with its exit code 0, and an
    // error message with usage goes to stderr with the parser's nonzero code.
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
        return parsed.exitCode;
    }
    const Options &options = *parsed.options;
    log::setLevel(options.logLevel);

    // Signals are taken by one thread with sigwait; every other thread (the
    // server's workers included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        crypto::init();
        Database database(options.dbPath);
        if (options.seed == "demo")
            seedDemo(database, options, Clock().now());
        if (!options.importMailDir.empty())
            mail::importMailFolder(database, options.importMailDir, options.demoEmail, Clock().now());

        Server server(options, database);
        registerAllRoutes(server);
        server.bind();

        std::thread([&server, stopSignals] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            log::info(signal == SIGINT ? "interrupted; stopping" : "terminated; stopping");
            server.stop();
        }).detach();

        if (options.faultInjection)
            log::warn("test routes enabled (--fault-injection): /api/__admin");
        std::printf("listening on %s\n", server.baseUrl().c_str());
        std::fflush(stdout);
        server.run();
        log::info("stopped");
    } catch (const std::exception &e) {
        log::error(e.what());
        return 1;
    }
    return 0;
}
