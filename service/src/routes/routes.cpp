#include "routes/routes.h"

#include "jobs/runner.h"
#include "server.h"

namespace velko {

void registerAllRoutes(Server &server)
{
    // Background jobs do not survive a stop: whatever was running is failed, so a
    // client polling it learns that instead of waiting for ever.
    {
        auto db = server.database().lease();
        jobs::failInterrupted(*db, server.clock().now());
    }
    registerAuthRoutes(server);
    registerAccountRoutes(server);
    registerOAuthRoutes(server);
    registerPreferenceRoutes(server);
    registerNotificationRoutes(server);
    registerTranslateRoutes(server);
    registerMailRoutes(server);
    registerMailExtraRoutes(server);
    registerReadingRoutes(server);
    registerIntegrationRoutes(server);
    registerMailboxConnectRoutes(server);
    registerDraftRoutes(server);
    registerToneProfileRoutes(server);
    registerCalendarRoutes(server);
    registerBookingRoutes(server);
    registerTaskRoutes(server);
    registerActivityRoutes(server);
    registerDealRoutes(server);
    registerFaqRoutes(server);
    registerKnowledgeRoutes(server);
    registerOrganizationRoutes(server);
    registerAdminRoutes(server);
}

} // namespace velko
