#pragma once

namespace velko {

class Server;

// One registration function per area, each in routes/<area>.cpp. A new area adds
// its function here and a call in registerAllRoutes().
void registerAuthRoutes(Server &server);          // sign-up, sign-in, tokens, password reset
void registerAccountRoutes(Server &server);       // profile, tenant, password, terms, linked providers
void registerOAuthRoutes(Server &server);         // browser sign-in providers, native Apple sign-in
void registerPreferenceRoutes(Server &server);    // per-user settings records
void registerNotificationRoutes(Server &server);  // in-app notifications, push devices
void registerAdminRoutes(Server &server);         // test routes; only with --fault-injection
void registerTranslateRoutes(Server &server);     // run-time translation of Danish texts
void registerMailRoutes(Server &server);          // inbox list, one mail, its thread, labels, folders, flags
void registerMailExtraRoutes(Server &server);     // attachments, suggestions, relationships, sending
void registerReadingRoutes(Server &server);       // quick actions, FAQ/knowledge/website matches, linked deal, customers, tray
void registerIntegrationRoutes(Server &server);   // connected accounts, synchronisation, its history and findings
void registerMailboxConnectRoutes(Server &server);  // Microsoft 365 consent, IMAP test/connect, disconnect
void registerDraftRoutes(Server &server);         // reply drafts: writing, section tools, saving, sending, uploads
void registerToneProfileRoutes(Server &server);   // writing styles
void registerCalendarRoutes(Server &server);      // calendars, their events, free-time suggestions, event pages
void registerBookingRoutes(Server &server);       // booking links, availability, bookings, the guests' pages
void registerTaskRoutes(Server &server);          // tasks, complete-all and undo, task-extraction settings and rules
void registerActivityRoutes(Server &server);      // deal activities: upcoming, today, per deal
void registerDealRoutes(Server &server);          // deals pipeline: list, board, edits, merge, stage suggestions
void registerFaqRoutes(Server &server);           // FAQ entries: list, edit, switch, share, from the mailbox
void registerKnowledgeRoutes(Server &server);     // documents, uploads and their jobs, search, resolved mails
void registerOrganizationRoutes(Server &server);  // the caller's organization and its members

void registerAllRoutes(Server &server);

} // namespace velko
