#include "websites/address.h"
#include "websites/markdown.h"

#include <gtest/gtest.h>

namespace velko::websites {
namespace {

TEST(CrawlerAddress, OnlyPlainHttpAddressesAreAccepted)
{
    struct Case {
        const char *text;
        const char *expected;  // the address as kept; nullptr: refused
    } cases[] = {
        {"https://www.holmogsoen.example", "https://www.holmogsoen.example/"},
        {"  HTTP://Shop.Example.COM:8080/a/b?x=1#top ", "http://shop.example.com:8080/a/b?x=1"},
        {"https://[2a00:1450::1]/", "https://[2a00:1450::1]/"},
        {"https://holmogsoen.dk.", "https://holmogsoen.dk/"},
        {"ftp://example.com/", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"www.example.com", nullptr},
        {"https://user:pass@example.com/", nullptr},
        {"https://example.com@127.0.0.1/", nullptr},
        {"https://:443/", nullptr},
        {"https://example.com:99999/", nullptr},
        {"https://exa mple.com/", nullptr},
        {"https://example.com\\@evil.test/", nullptr},
    };
    for (const auto &c : cases) {
        std::string reason;
        const auto parsed = parseWebAddress(c.text, reason);
        if (!c.expected) {
            EXPECT_FALSE(parsed) << c.text;
            EXPECT_FALSE(reason.empty()) << c.text;
        } else {
            ASSERT_TRUE(parsed) << c.text << ": " << reason;
            EXPECT_EQ(parsed->text(), c.expected);
        }
    }
}

TEST(CrawlerAddress, InternalAddressesAreRefusedInEveryForm)
{
    const char *refused[] = {"127.0.0.1",      "127.8.8.8",       "0.0.0.0",         "10.1.2.3",
                             "172.16.0.1",     "172.31.255.255",  "192.168.1.1",     "169.254.169.254",
                             "100.64.0.1",     "224.0.0.1",       "255.255.255.255", "198.18.0.1",
                             "::1",            "::",              "fe80::1",         "fc00::1",
                             "fd12:3456::1",   "::ffff:127.0.0.1", "::ffff:10.0.0.1", "64:ff9b::a9fe:a9fe",
                             "2002:7f00:1::1", "ff02::1",         "2001:db8::1",     "not an address"};
    for (const char *ip : refused)
        EXPECT_FALSE(isPublicAddress(ip)) << ip;
    for (const char *ip : {"93.184.216.34", "172.32.0.1", "8.8.8.8", "2a00:1450:4001:81c::200e", "::ffff:8.8.8.8"})
        EXPECT_TRUE(isPublicAddress(ip)) << ip;
    std::string reason;
    EXPECT_FALSE(resolvePublic("localhost", reason));
    EXPECT_FALSE(reason.empty());
}

TEST(CrawlerMarkdown, PagesBecomeMarkdownWithoutRemoteImagesAndWithSafeLinksOnly)
{
    std::string reason;
    const auto page = *parseWebAddress("https://www.holmogsoen.example/ydelser/terrasser.html", reason);
    const std::string html = R"html(<html><head><title>Terrasser &amp; tr&aelig;</title><style>p{color:red}</style></head>
<body><nav><a href="/">Forside</a></nav><h1>Terrasser</h1>
<p>Vi bygger <strong>terrasser</strong> i hårdttræ.<img src="https://tracker.test/pixel.gif" alt="Terrasse i cumaru"></p>
<script>document.write('<p>skjult</p>')</script>
<ul><li>Fyr</li><li>Komposit <a href="priser.html#komposit">se priser</a></li></ul>
<p><a href="javascript:alert(1)">Klik</a> <a href="mailto:mail@holmogsoen.dk">Skriv</a>
<a href="../kontakt/">Kontakt</a> <a href="https://other.example/x(1)">Andet [sted]</a></p></body></html>)html";
    const PageText text = htmlToMarkdown(html, page);
    EXPECT_EQ(text.title, "Terrasser & træ");
    EXPECT_NE(text.markdown.find("# Terrasser"), std::string::npos) << text.markdown;
    EXPECT_NE(text.markdown.find("Vi bygger **terrasser** i hårdttræ.[Billede: Terrasse i cumaru]"), std::string::npos)
        << text.markdown;
    EXPECT_NE(text.markdown.find("- Komposit [se priser](https://www.holmogsoen.example/ydelser/priser.html)"),
              std::string::npos)
        << text.markdown;
    EXPECT_EQ(text.markdown.find("pixel.gif"), std::string::npos) << "no remote image";
    EXPECT_EQ(text.markdown.find("skjult"), std::string::npos) << "no script";
    EXPECT_EQ(text.markdown.find("color:red"), std::string::npos);
    EXPECT_EQ(text.markdown.find("javascript:"), std::string::npos);
    EXPECT_EQ(text.markdown.find("mailto:"), std::string::npos);
    EXPECT_NE(text.markdown.find("Klik"), std::string::npos) << "the text of a refused link stays";
    EXPECT_NE(text.markdown.find("[Andet \\[sted\\]](https://other.example/x%281%29)"), std::string::npos)
        << text.markdown;
    EXPECT_EQ(text.links, (std::vector<std::string>{"https://www.holmogsoen.example/",
                                                    "https://www.holmogsoen.example/ydelser/priser.html",
                                                    "https://www.holmogsoen.example/kontakt/",
                                                    "https://other.example/x(1)"}));
}

} // namespace
} // namespace velko::websites
