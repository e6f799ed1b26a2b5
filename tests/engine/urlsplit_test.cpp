#include <gtest/gtest.h>

#include <filesystem>

#include "enginenode.h"
#include "programdir.h"
#include "urlparse.h"

namespace {

// URLs come from the user and from servers' redirects: what is split must
// be the host, login and port that were meant, or nothing.
struct UrlCase {
    const char* quirk;
    const char* url;
    int result;
    unsigned protocol;
    const char* user;
    const char* pass;
    const char* server;
    unsigned port;
    const char* path;
};

const UrlCase urlcases[] = {
    {"credentials and port", "ftp://me:secret@host:2121/dir/", 0, 0, "me", "secret", "host", 2121, "/dir/"},
    {"password may hold a colon", "ftp://me:a:b@host/", 0, 0, "me", "a:b", "host", 21, "/"},
    {"first at splits, leaving no valid host", "ftp://me:p@x@host/", -5, 0, "", "", "", 0, ""},
    {"largest port", "ftp://host:65535/", 0, 0, "", "", "host", 65535, "/"},
    {"port above 65535", "ftp://host:65536/", -4, 0, "", "", "", 0, ""},
    {"huge port", "ftp://host:99999999999999999999/", -4, 0, "", "", "", 0, ""},
    {"ftp escapes give raw bytes", "ftp://host/caf%E9/%25x%zz", 0, 0, "", "", "host", 21, "/caf\xE9/%x%zz"},
    {"http paths go as typed", "http://host/a%20b.txt", 0, 1, "", "", "host", 80, "/a%20b.txt"},
    {"ipv6 site with login", "ftp://me:pw@[2001:db8::1]:2121/", 0, 0, "me", "pw", "2001:db8::1", 2121, "/"},
    {"ipv6 port above 65535", "http://[::1]:65536/f", -4, 0, "", "", "", 0, ""},
    {"bracket never closed", "http://[::1/f", -5, 0, "", "", "", 0, ""},
    {"ipv6 without brackets", "ftp://2001:db8::1/", -5, 0, "", "", "", 0, ""},
    {"label of 64 bytes", "ftp://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/", -5, 0, "",
     "", "", 0, ""},
};

TEST(UrlSplit, Table)
{
    for (const UrlCase& c : urlcases) {
        lark::EngineNode node;
        int result = lark::parseurl(c.url, node);
        SCOPED_TRACE(c.quirk);
        ASSERT_EQ(result, c.result) << c.url;
        if (result != 0) continue;
        EXPECT_EQ(node.serverprotocol, c.protocol);
        EXPECT_EQ(node.user, c.user);
        EXPECT_EQ(node.pass, c.pass);
        EXPECT_EQ(node.servername, c.server);
        EXPECT_EQ(node.serverport, c.port);
        EXPECT_EQ(node.ftppathfile, c.path);
    }
}

// A file lands in its folder, never above it.
TEST(LocalPaths, WhereDownloadsGo)
{
    char made[] = "/tmp/skylark-home.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    // Nested and missing, as ~/.local/share/skylark is on a first run.
    const std::string home = std::string(made) + "/not/yet";
    setenv("SKYLARK_HOME", home.c_str(), 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(lark::programdirectory(), home);
    EXPECT_TRUE(std::filesystem::is_directory(home)) << "created when missing";
    struct Case {
        const char* dir;
        const char* name;
        bool ok;
        const char* path;
    } cases[] = {
        {"/tmp/dl", "a.zip", true, "/tmp/dl/a.zip"},
        {"down", "a.zip", true, "down/a.zip"},
        {"~/Downloads", "a.zip", true, "/home/u/Downloads/a.zip"},
        {"/tmp", "", false, ""},
        {"/tmp", ".", false, ""},
        {"/tmp", "..", false, ""},
        {"/tmp", "a/../../etc", false, ""},
        {"/tmp", "...", true, "/tmp/..."},
    };
    for (const Case& c : cases) {
        std::string path;
        EXPECT_EQ(lark::localfilepath(c.dir, c.name, path), c.ok) << c.dir << " " << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(path, c.path[0] == '/' ? std::string(c.path) : home + "/" + c.path);
    }
    unsetenv("SKYLARK_HOME");
    std::filesystem::remove_all(made);
}

} // namespace
