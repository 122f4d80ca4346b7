// The caller's organization and its members: the minimum the sharing switches of the
// knowledge base need (who the organization is, so entries can be shared with it).

#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

// Answers two read-only routes about the caller's organization, both found through the signed-in
// user's membership row and registered with Access::User. The first joins that membership to its
// organization and reports the organization with the caller's role, tenant and a member count. The
// second lists every membership of the same organization with each member's user and tenant names.
// Both answer 404 when the caller has no membership.
Response myOrganization(Request &req)
{
    // The correlated subquery counts every membership row of the organization, the caller's own
    // included, so a member sees at least one.
    auto st = req.db().query("SELECT o.id, o.name, o.settings, o.created_at, m.role, m.tenant_id,"
                             " (SELECT COUNT(*) FROM organization_members x WHERE x.organization_id = o.id)"
                             " FROM organization_members m JOIN organizations o ON o.id = m.organization_id"
                             " WHERE m.user_id = ?",
                             req.user().userId);
    if (!st.step())
        throw HttpError(404, "You are not a member of an organization");
    // Parsing is told not to throw, so unreadable settings text, like valid JSON that is not an
    // object, is answered as an empty object.
    json settings = json::parse(st.text(2), nullptr, false);
    return Response::json({{"id", idText(st.int64(0))},
                           {"name", st.text(1)},
                           {"settings", settings.is_object() ? settings : json::object()},
                           {"created_at", isoTime(st.int64(3))},
                           {"role", st.text(4)},
                           {"tenant_id", idText(st.int64(5))},
                           {"member_count", st.int64(6)}});
}

Response myOrganizationMembers(Request &req)
{
    // The inner join on tenants leaves out members whose tenant row is missing; ordering by join
    // time, then user id, keeps the list stable.
    auto st = req.db().query("SELECT u.id, m.tenant_id, u.name, u.email, m.role, m.joined_at, t.name"
                             " FROM organization_members m JOIN users u ON u.id = m.user_id"
                             " JOIN tenants t ON t.id = m.tenant_id"
                             " WHERE m.organization_id = (SELECT organization_id FROM organization_members"
                             " WHERE user_id = ?) ORDER BY m.joined_at, u.id",
                             req.user().userId);
    json members = json::array();
    while (st.step())
        members.push_back({{"id", idText(st.int64(0))},
                           {"user_id", idText(st.int64(0))},
                           {"tenant_id", idText(st.int64(1))},
                           {"name", st.text(2)},
                           {"email", st.text(3)},
                           {"role", st.text(4)},
                           {"joined_at", isoTime(st.int64(5))},
                           {"tenant_name", st.text(6)}});
    // The caller's own membership belongs to this list, so an empty list is answered like a
    // missing organization.
    if (members.empty())
        throw HttpError(404, "You are not a member of an organization");
    return Response::json(members);
}

} // namespace

void registerOrganizationRoutes(Server &server)
{
    server.route(Method::Get, "/organizations/me", Access::User, myOrganization);
    server.route(Method::Get, "/organizations/me/members", Access::User, myOrganizationMembers);
}

} // namespace velko
