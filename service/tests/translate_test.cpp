#include "test_support.h"

#include <gtest/gtest.h>

namespace velko::test {
namespace {

TEST(translate, KnownPhrasesAreTranslatedOthersComeBackUnchanged)
{
    TestService svc;
    const auto s = svc.signup("translate@example.dk");
    struct Case {
        const char *target;
        json expected;
    };
    const json texts = {"Møde", "  Tak ", "Holm & Søn Tømrer ApS", "møde"};
    const Case cases[] = {
        {"en", {{"Møde", "Meeting"}, {"  Tak ", "  Thank you "}, {"Holm & Søn Tømrer ApS", "Holm & Søn Tømrer ApS"}, {"møde", "møde"}}},
        {"sv", {{"Møde", "Möte"}, {"  Tak ", "  Tack "}, {"Holm & Søn Tømrer ApS", "Holm & Søn Tømrer ApS"}, {"møde", "møde"}}},
        {"de", {{"Møde", "Besprechung"}, {"  Tak ", "  Danke "}, {"Holm & Søn Tømrer ApS", "Holm & Søn Tømrer ApS"}, {"møde", "møde"}}},
        {"da", {{"Møde", "Møde"}, {"  Tak ", "  Tak "}, {"Holm & Søn Tømrer ApS", "Holm & Søn Tømrer ApS"}, {"møde", "møde"}}},
    };
    for (const auto &c : cases) {
        const auto reply = svc.send("POST", "/api/translate", {{"texts", texts}, {"source_lang", "da"}, {"target_lang", c.target}}, s.token);
        ASSERT_EQ(reply.status, 200) << c.target << ": " << reply.body;
        EXPECT_EQ(reply.data()["translations"], c.expected) << c.target;
        EXPECT_EQ(reply.data()["target_lang"], c.target);
    }

    // Only Danish is read; another source language comes back as sent.
    const auto english = svc.send("POST", "/api/translate", {{"texts", {"Møde"}}, {"source_lang", "en"}, {"target_lang", "de"}}, s.token);
    ASSERT_EQ(english.status, 200);
    EXPECT_EQ(english.data()["translations"]["Møde"], "Møde");
}

TEST(translate, NeedsASessionAndAValidBody)
{
    TestService svc;
    const auto s = svc.signup("translate-body@example.dk");
    const json good = {{"texts", {"Hej"}}, {"source_lang", "da"}, {"target_lang", "en"}};
    EXPECT_EQ(svc.send("POST", "/api/translate", good).status, 401);
    EXPECT_EQ(svc.send("POST", "/api/translate", good, "vka_not-a-token").status, 401);

    const std::vector<json> bad = {
        {{"source_lang", "da"}, {"target_lang", "en"}},
        {{"texts", "Hej"}, {"target_lang", "en"}},
        {{"texts", {"Hej", 3}}, {"target_lang", "en"}},
        {{"texts", {"Hej"}}},
        {{"texts", {"Hej"}}, {"target_lang", "fr"}},
        {{"texts", {"Hej"}}, {"target_lang", "en"}, {"text", "Hej"}},
        {{"texts", json::array({std::string(5001, 'a')})}, {"target_lang", "en"}},
        {{"texts", json(std::vector<std::string>(2001, "Hej"))}, {"target_lang", "en"}},
    };
    for (const json &body : bad) {
        const auto reply = svc.send("POST", "/api/translate", body, s.token);
        EXPECT_EQ(reply.status, 422) << body.dump().substr(0, 200);
        EXPECT_FALSE(reply.detail().empty());
    }
}

} // namespace
} // namespace velko::test
