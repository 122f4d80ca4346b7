// Writing styles as the reply panel and the style screens read them: the list, one
// style, and choosing the active one.

#include "drafts/styles.h"
#include "routes/routes.h"
#include "server.h"

namespace velko {

namespace {

// The caller's tenant and user, passed to each drafts:: call in this file.
mail::Owner ownerOf(Request &req) { return {req.user().tenantId, req.user().userId}; }

Response list(Request &req)
{
    json styles = drafts::listStyles(req.db(), ownerOf(req));
    // The shape query overrides the server's toneProfilesShape option. "list" returns only the
    // personal_styles member, "object" returns the whole result, and anything else gets 422.
    const std::string shape = req.query("shape").value_or(req.server().options().toneProfilesShape);
    if (shape == "list")
        return Response::json(styles["personal_styles"]);
    if (shape != "object")
        throw HttpError(422, "Query 'shape' must be \"object\" or \"list\"");
    return Response::json(styles);
}

Response one(Request &req)
{
    // The path id is passed as text, not parsed as a number.
    auto style = drafts::styleJson(req.db(), ownerOf(req), req.param(0));
    if (!style)
        throw HttpError(404, "Writing style not found");
    return Response::json(*style);
}

Response setActive(Request &req)
{
    const auto me = ownerOf(req);
    Connection &db = req.db();
    auto style = drafts::styleJson(db, me, req.param(0));
    if (!style)
        throw HttpError(404, "Writing style not found");
    // The stored style settings are read and saved back with only activeId changed. The id comes
    // from the style that was found, not from the raw path text.
    auto settings = drafts::styleSettings(db, me);
    settings.activeId = (*style)["id"].get<std::string>();
    drafts::saveStyleSettings(db, me, settings, req.server().clock().now());
    (*style)["is_default"] = true;
    return Response::json({{"success", true}, {"profile", *style}});
}

} // namespace

void registerToneProfileRoutes(Server &server)
{
    server.route(Method::Get, "/tone-profiles", Access::User, list);
    server.route(Method::Get, "/tone-profiles/{id}", Access::User, one);
    server.route(Method::Post, "/tone-profiles/{id}/set-active", Access::User, setActive);
}

} // namespace velko
