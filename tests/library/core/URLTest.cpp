/*
 * Checks which strings pass for web or mail addresses, what the stream of a URL yields, and what
 * launching one starts. The two address checks run over tables that set accepted strings beside
 * near misses. The launch test puts a recording backend in place first, so that the commands can
 * be compared as plain lists of strings.
 */
#include "library/core/URL.h"
#include "library/core/WebInputStream.h"
#include "platform/launch/Launcher.h"

#include <gtest/gtest.h>

#include <memory>

using namespace VOKA;

TEST(URL, LooksLikeWebAddress)
{
    const struct
    {
        const char* text;
        bool expected;
    } cases[] = {
        { "www.example", true },     { "WWW.Example", true },
        { "http://host.x/a", true }, { "FTP://files.x", true },
        { "shop.co.uk", true },      { "a.ORG", true },
        { "example.net", true },     { "example.com.", false },
        { "www.example.", false },   { "me@www.example.com", false },
        { "localhost", false },      { "http://localhost", false },
        { "files.de", false },       { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(URL::looksLikeWebAddress(c.text), c.expected) << c.text;
}

TEST(URL, LooksLikeEmailAddress)
{
    const struct
    {
        // The dot has to follow the @ with text on both sides of it, so "a.b@c" fails.
        const char* text;
        bool expected;
    } cases[] = {
        { "a@b.c", true }, { "@b.c", false },  { "a@.c", false },    { "a@b.c.", false },
        { "a@bc", false }, { "a.b@c", false }, { "a.b@cd.e", true }, { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(URL::looksLikeEmailAddress(c.text), c.expected) << c.text;
}

TEST(URL, WebInputStreamDeliversNothing)
{
    const URL url("http://example.org/data");
    std::unique_ptr<WebInputStream> in(url.createInputStream("a=1"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getTotalLength(), -1);
    // Has to come before the read: the stream counts as exhausted only once a read has come back
    // empty.
    EXPECT_FALSE(in->isExhausted());
    char buffer[8];
    EXPECT_EQ(in->read(buffer, sizeof(buffer)), 0);
    EXPECT_TRUE(in->isExhausted());
    EXPECT_EQ(in->getPosition(), 0);

    EXPECT_TRUE(in->setPosition(0));
    EXPECT_TRUE(in->setPosition(100)) << "always true; the empty connection cannot get there";
    EXPECT_TRUE(in->isExhausted());
    EXPECT_EQ(in->readInt(), 0);
}

TEST(URL, LaunchesOnlyWebAndMailAddresses)
{
    platform::launch::RecordingBackend recorder;
    platform::launch::setBackend(&recorder);
    EXPECT_TRUE(URL("https://example.org/help").launchInDefaultBrowser());
    EXPECT_TRUE(URL("support@example.org").launchInDefaultBrowser());
    EXPECT_FALSE(URL("javascript:alert(1)").launchInDefaultBrowser());
    EXPECT_FALSE(URL("file:///etc/passwd").launchInDefaultBrowser());
    // The recorder is a local, so it is unregistered before it goes out of scope.
    platform::launch::setBackend(nullptr);

    // Four launches give two starts: the refused addresses ran nothing, and the bare mail address
    // gained its scheme.
    const std::vector<std::vector<std::string>> expected = {
        { "xdg-open", "https://example.org/help" },
        { "xdg-open", "mailto:support@example.org" },
    };
    EXPECT_EQ(recorder.starts, expected);
    EXPECT_EQ(URL("x").toString(), String("x"));
}
