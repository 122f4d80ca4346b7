// Routes for tests only, present when the service runs with --fault-injection:
// the fault switch and a view of the outgoing mail.

#include "auth/accounts.h"
#include "drafts/styles.h"
#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

Response addFault(Request &req)
{
    FaultRule rule = parseFaultRule(req.json());
    rule.id = req.server().faults().add(rule);
    return Response::json(rule.toJson(), 201);
}

Response listFaults(Request &req)
{
    json faults = json::array();
    for (const auto &rule : req.server().faults().list())
        faults.push_back(rule.toJson());
    return Response::json({{"faults", faults}});
}

Response clearFaults(Request &req)
{
    req.server().faults().clear();
    return Response::json({{"success", true}});
}

Response outbox(Request &req)
{
    json messages = json::array();
    const auto recipient = req.query("recipient");
    auto st = req.db().query("SELECT id, kind, recipient, subject, body, created_at FROM outbox"
                             " WHERE ? IS NULL OR recipient = ? ORDER BY id DESC LIMIT 50",
                             recipient, recipient);
    while (st.step()) {
        messages.push_back({{"id", idText(st.int64(0))},
                            {"kind", st.text(1)},
                            {"recipient", st.text(2)},
                            {"subject", st.text(3)},
                            {"body", st.text(4)},
                            {"created_at", isoTime(st.int64(5))}});
    }
    return Response::json({{"messages", messages}});
}

// Leaves a user without any writing style, personal or ready-made, as a user who
// never trained one on a service without ready-made styles.
Response removeWritingStyles(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"email"});
    Connection &db = req.db();
    const auto user = accounts::findByEmail(db, accounts::normaliseEmail(requireString(body, "email", 320)));
    if (!user)
        throw HttpError(404, "No account has that address");
    const mail::Owner owner{user->tenantId, user->userId};
    Transaction tx(db);
    db.exec("DELETE FROM tone_profiles WHERE user_id = ? AND tenant_id = ?", owner.userId, owner.tenantId);
    drafts::saveStyleSettings(db, owner, {"", false}, req.server().clock().now());
    tx.commit();
    return Response::json({{"success", true}});
}

} // namespace

void registerAdminRoutes(Server &server)
{
    // Without the flag the routes do not exist at all: a probe gets the same 404 as
    // any unknown path.
    if (!server.options().faultInjection)
        return;
    server.route(Method::Post, "/__admin/faults", Access::Public, addFault);
    server.route(Method::Get, "/__admin/faults", Access::Public, listFaults);
    server.route(Method::Delete, "/__admin/faults", Access::Public, clearFaults);
    server.route(Method::Get, "/__admin/outbox", Access::Public, outbox);
    server.route(Method::Post, "/__admin/writing-styles/remove", Access::Public, removeWritingStyles);
}

} // namespace velko
