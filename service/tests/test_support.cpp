#include "test_support.h"

#include "auth/crypto.h"
#include "log.h"
#include "routes/routes.h"
#include "seed/seed.h"

#include <httplib.h>

#include <cstdlib>
#include <filesystem>

namespace velko::test {

json Reply::data() const { return json::parse(body, nullptr, false); }

std::string Reply::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

Session sessionFrom(const json &answer)
{
    return {answer.value("token", ""), answer.value("refresh_token", ""), answer.value("tenant_id", ""),
            answer.value("user_id", "")};
}

TestService::TestService() : TestService(Setup{}) {}

TestService::TestService(Setup setup)
{
    crypto::init();
    log::setLevel(LogLevel::Warn);
    char pattern[] = "/tmp/velko-service-test-XXXXXX";
    m_dir = mkdtemp(pattern);
    m_options.port = 0;
    m_options.dbPath = m_dir + "/service.db";
    m_options.passwordCost = PasswordCost::Fast;
    m_options.threads = 8;
    m_options.faultInjection = setup.faultInjection;
    m_options.maxBodyBytes = setup.maxBodyBytes;
    m_options.syncStepMs = 0;
    m_options.jobStepMs = 0;
    if (setup.configure)
        setup.configure(m_options);
    m_database = std::make_unique<Database>(m_options.dbPath);
    if (setup.seedDemo)
        seedDemo(*m_database, m_options, Clock().now());
    m_server = std::make_unique<Server>(m_options, *m_database);
    registerAllRoutes(*m_server);
    if (setup.extraRoutes)
        setup.extraRoutes(*m_server);
    const int port = m_server->bind();
    m_thread = std::thread([this] { m_server->run(); });
    m_client = std::make_unique<httplib::Client>("127.0.0.1", port);
    m_client->set_read_timeout(20, 0);
}

TestService::~TestService()
{
    m_client.reset();
    m_server->stop();
    m_thread.join();
    m_server.reset();
    m_database.reset();
    std::filesystem::remove_all(m_dir);
}

std::string TestService::baseUrl() const { return m_server->baseUrl(); }

namespace {

httplib::Headers makeHeaders(const std::string &token, const std::vector<std::pair<std::string, std::string>> &extra)
{
    httplib::Headers headers;
    if (!token.empty())
        headers.emplace("Authorization", "Bearer " + token);
    for (const auto &[k, v] : extra)
        headers.emplace(k, v);
    return headers;
}

Reply toReply(const httplib::Result &result)
{
    Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.headers.assign(result->headers.begin(), result->headers.end());
    return reply;
}

} // namespace

Reply TestService::get(const std::string &path, const std::string &token,
                       const std::vector<std::pair<std::string, std::string>> &headers)
{
    return toReply(m_client->Get(path, makeHeaders(token, headers)));
}

Reply TestService::send(const std::string &method, const std::string &path, const json &body, const std::string &token,
                        const std::vector<std::pair<std::string, std::string>> &headers)
{
    const auto h = makeHeaders(token, headers);
    const std::string text = body.is_null() ? std::string() : body.dump();
    const std::string type = "application/json";
    if (method == "POST")
        return toReply(m_client->Post(path, h, text, type));
    if (method == "PUT")
        return toReply(m_client->Put(path, h, text, type));
    if (method == "PATCH")
        return toReply(m_client->Patch(path, h, text, type));
    if (method == "DELETE")
        return toReply(m_client->Delete(path, h, text, type));
    if (method == "GET")
        return toReply(m_client->Get(path, h));
    throw std::invalid_argument("method " + method);
}

Reply TestService::sendRaw(const std::string &method, const std::string &path, const std::string &body,
                           const std::string &contentType, const std::string &token)
{
    const auto h = makeHeaders(token, {});
    if (method == "POST")
        return toReply(m_client->Post(path, h, body, contentType));
    if (method == "PATCH")
        return toReply(m_client->Patch(path, h, body, contentType));
    if (method == "PUT")
        return toReply(m_client->Put(path, h, body, contentType));
    throw std::invalid_argument("method " + method);
}

std::vector<json> StreamRead::events() const
{
    std::vector<json> out;
    for (const auto &line : lines) {
        if (!line.starts_with("data: ") || line == "data: [DONE]")
            continue;
        auto event = json::parse(line.substr(6), nullptr, false);
        if (event.is_object())
            out.push_back(std::move(event));
    }
    return out;
}

std::string StreamRead::text() const
{
    std::string out;
    for (const auto &event : events())
        out += event.value("token", "");
    return out;
}

StreamRead TestService::stream(const std::string &path, const json &body, const std::string &token)
{
    StreamRead read;
    httplib::Client client("127.0.0.1", m_server->port());
    client.set_read_timeout(20, 0);
    std::string buffer;
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.body = body.dump();
    req.set_header("Content-Type", "application/json");
    req.set_header("Accept", "text/event-stream");
    if (!token.empty())
        req.set_header("Authorization", "Bearer " + token);
    req.response_handler = [&](const httplib::Response &res) {
        read.status = res.status;
        read.contentType = res.get_header_value("Content-Type");
        return true;
    };
    req.content_receiver = [&](const char *data, size_t size, uint64_t, uint64_t) {
        buffer.append(data, size);
        for (auto nl = buffer.find('\n'); nl != std::string::npos; nl = buffer.find('\n')) {
            const std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            if (!line.empty()) {
                read.lines.push_back(line);
                read.arrivals.push_back(std::chrono::steady_clock::now());
            }
        }
        return true;
    };
    auto result = client.send(req);
    read.complete = bool(result) && result->status == 200;
    if (result && result->status != 200 && read.lines.empty()) {
        // An error answer: its JSON body, however the library handed it over.
        const std::string rest = buffer.empty() ? result->body : buffer;
        if (!rest.empty())
            read.lines.push_back(rest);
    }
    return read;
}

Reply TestService::upload(const std::string &path, const std::string &field, const std::string &filename,
                          const std::string &content, const std::string &token)
{
    const httplib::MultipartFormDataItems items = {{field, content, filename, "application/octet-stream"}};
    return toReply(m_client->Post(path, makeHeaders(token, {}), items));
}

Reply TestService::uploadFiles(const std::string &path, const std::vector<std::pair<std::string, std::string>> &files,
                               const std::string &token)
{
    httplib::MultipartFormDataItems items;
    for (const auto &[name, content] : files)
        items.push_back({"files", content, name, "application/octet-stream"});
    return toReply(m_client->Post(path, makeHeaders(token, {}), items));
}

Session TestService::signup(const std::string &email, const std::string &password, const std::string &name)
{
    auto reply = send("POST", "/api/auth/signup",
                      {{"email", email}, {"password", password}, {"name", name}, {"tenant_name", name + " ApS"},
                       {"accept_terms", true}, {"terms_version", "1.0"}});
    if (reply.status != 201)
        throw std::runtime_error("signup failed: " + std::to_string(reply.status) + " " + reply.body);
    return sessionFrom(reply.data());
}

Session TestService::login(const std::string &email, const std::string &password)
{
    auto reply = send("POST", "/api/auth/login", {{"email", email}, {"password", password}});
    if (reply.status != 200)
        throw std::runtime_error("login failed: " + std::to_string(reply.status) + " " + reply.body);
    return sessionFrom(reply.data());
}

} // namespace velko::test
