#include "routes/routes.h"

namespace velko {

void registerAllRoutes(Server &server)
{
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
    registerOrganizationRoutes(server);
    registerAdminRoutes(server);
}

} // namespace velko
