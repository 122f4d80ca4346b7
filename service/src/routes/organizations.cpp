// The caller's organization and its members, as the sharing switches of other
// screens need them. Creating and managing organizations is not served yet.

#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

// 404 when the account belongs to no organization; the client reads that as none.
Response myOrganization(Request &req)
{
    // Serves two read-only routes about the caller's organization: its record with the caller's
    // role and a member count, and the list of its members. Both find the organization through the
    // caller's membership row and answer 404 when there is none; neither reports tenant names.
    // Both are registered with Access::User.
    Connection &db = req.db();
    auto st = db.query("SELECT o.id, o.name, o.settings, o.created_at, m.role,"
                       " (SELECT COUNT(*) FROM organization_members WHERE organization_id = o.id)"
                       " FROM organization_members m JOIN organizations o ON o.id = m.organization_id"
                       " WHERE m.user_id = ?",
                       req.user().userId);
    if (!st.step())
        throw HttpError(404, "Organization not found");
    // Only a failed parse is replaced by an empty object; settings that parse to another JSON
    // type, such as an array, are returned as stored.
    json settings = json::parse(st.text(2), nullptr, false);
    if (settings.is_discarded())
        settings = json::object();
    return Response::json({{"id", idText(st.int64(0))},
                           {"name", st.text(1)},
                           {"settings", settings},
                           {"created_at", isoTime(st.int64(3))},
                           {"role", st.text(4)},
                           {"member_count", st.int64(5)}});
}

Response members(Request &req)
{
    Connection &db = req.db();
    // Members are ordered by join time, then user id, so equal join times still give a fixed
    // order; the user id is sent under both id and user_id.
    auto st = db.query("SELECT m.user_id, m.tenant_id, u.name, u.email, m.role, m.joined_at"
                       " FROM organization_members m JOIN users u ON u.id = m.user_id"
                       " WHERE m.organization_id = (SELECT organization_id FROM organization_members WHERE user_id = ?)"
                       " ORDER BY m.joined_at, m.user_id",
                       req.user().userId);
    json list = json::array();
    while (st.step())
        list.push_back({{"id", idText(st.int64(0))},
                        {"user_id", idText(st.int64(0))},
                        {"tenant_id", idText(st.int64(1))},
                        {"name", st.text(2)},
                        {"email", st.text(3)},
                        {"role", st.text(4)},
                        {"joined_at", isoTime(st.int64(5))}});
    // The caller's own row belongs to the result, so an empty list means no membership.
    if (list.empty())
        throw HttpError(404, "Organization not found");
    return Response::json(list);
}

} // namespace

void registerOrganizationRoutes(Server &server)
{
    server.route(Method::Get, "/organizations/me", Access::User, myOrganization);
    server.route(Method::Get, "/organizations/me/members", Access::User, members);
}

} // namespace velko
