#include <gtest/gtest.h>

#include <filesystem>

#include "engine.h"
#include "enginefixture.h"
#include "enginenode.h"
#include "programdir.h"
#include "urlparse.h"

namespace {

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
    {"ftp site", "ftp://host", 0, 0, "", "", "host", 21, ""},
    {"ftp directory", "ftp://host/pub/", 0, 0, "", "", "host", 21, "/pub/"},
    {"no scheme is ftp", "host/file.txt", 0, 0, "", "", "host", 21, "/file.txt"},
    {"credentials and port", "ftp://me:secret@host:2121/dir/", 0, 0, "me", "secret", "host", 2121, "/dir/"},
    {"user without colon sets none", "ftp://me@host/a", 0, 0, "", "", "host", 21, "/a"},
    {"password may hold a colon", "ftp://me:a:b@host/", 0, 0, "me", "a:b", "host", 21, "/"},
    {"first at splits, leaving no valid host", "ftp://me:p@x@host/", -5, 0, "", "", "", 0, ""},
    {"http default port", "http://host/f.bin", 0, 1, "", "", "host", 80, "/f.bin"},
    {"http port", "http://host:8080/f.bin", 0, 1, "", "", "host", 8080, "/f.bin"},
    {"colon without digits keeps default", "http://host:/f.bin", 0, 1, "", "", "host", 80, "/f.bin"},
    {"leading digits only", "ftp://host:99x/", 0, 0, "", "", "host", 99, "/"},
    {"largest port", "ftp://host:65535/", 0, 0, "", "", "host", 65535, "/"},
    {"port zero", "ftp://host:0/", 0, 0, "", "", "host", 0, "/"},
    {"empty host", "ftp:///a", -5, 0, "", "", "", 0, ""},
    {"empty url", "", -1, 0, "", "", "", 0, ""},
    {"ftp escapes are decoded", "ftp://host/a%20b.txt", 0, 0, "", "", "host", 21, "/a b.txt"},
    {"ftp escapes give raw bytes", "ftp://host/caf%E9/%25x%zz", 0, 0, "", "", "host", 21, "/caf\xE9/%x%zz"},
    {"http paths go as typed", "http://host/a%20b.txt", 0, 1, "", "", "host", 80, "/a%20b.txt"},
    {"https default port", "https://host/a", 0, 1, "", "", "host", 443, "/a"},
    {"explicit ftp over tls", "ftpes://host/", 0, 0, "", "", "host", 21, "/"},
    {"implicit ftp over tls", "ftps://host/a", 0, 0, "", "", "host", 990, "/a"},
    {"https site", "https://host/", -3, 0, "", "", "", 0, ""},
    {"other scheme", "sftp://host/a", -2, 0, "", "", "", 0, ""},
    {"scheme is case-sensitive", "FTP://host/a", -2, 0, "", "", "", 0, ""},
    {"http site", "http://host", -3, 0, "", "", "", 0, ""},
    {"http directory", "http://host/dir/", -3, 0, "", "", "", 0, ""},
    {"port above 65535", "ftp://host:65536/", -4, 0, "", "", "", 0, ""},
    {"huge port", "ftp://host:99999999999999999999/", -4, 0, "", "", "", 0, ""},
    {"ipv6 literal", "http://[::1]/f", 0, 1, "", "", "::1", 80, "/f"},
    {"ipv6 literal and port", "http://[::1]:8080/f", 0, 1, "", "", "::1", 8080, "/f"},
    {"ipv6 site with login", "ftp://me:pw@[2001:db8::1]:2121/", 0, 0, "me", "pw", "2001:db8::1", 2121, "/"},
    {"ipv6 without path", "ftp://[2001:db8::1]", 0, 0, "", "", "2001:db8::1", 21, ""},
    {"ipv4 in brackets is no ipv6", "ftp://[127.0.0.1]/", -5, 0, "", "", "", 0, ""},
    {"bracket never closed", "http://[::1/f", -5, 0, "", "", "", 0, ""},
    {"junk after the bracket", "http://[::1]x/f", -5, 0, "", "", "", 0, ""},
    {"a name in brackets", "ftp://[host]/", -5, 0, "", "", "", 0, ""},
    {"ipv6 without brackets", "ftp://2001:db8::1/", -5, 0, "", "", "", 0, ""},
    {"words are no host", "just some words", -5, 0, "", "", "", 0, ""},
    {"label starts with a hyphen", "http://-bad.example/f", -5, 0, "", "", "", 0, ""},
    {"label of 64 bytes", "ftp://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/", -5, 0, "",
     "", "", 0, ""},
    {"empty label", "ftp://a..b/", -5, 0, "", "", "", 0, ""},
    {"underscore", "ftp://my_host/", -5, 0, "", "", "", 0, ""},
    {"final dot and digits", "ftp://1host.example.:2121/", 0, 0, "", "", "1host.example.", 2121, "/"},
    {"ipv6 port above 65535", "http://[::1]:65536/f", -4, 0, "", "", "", 0, ""},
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

using Classify = EngineTest;

TEST_F(Classify, CredentialsAndPorts)
{
    struct Case {
        const char* url;
        const char* userarg;
        const char* passarg;
        unsigned portarg;
        const char* user;
        const char* pass;
        unsigned port;
    } cases[] = {
        {"ftp://h/", "", "", 0, "anonymous", "peer@", 21},
        {"ftp://me@h/", "", "", 0, "anonymous", "peer@", 21},
        {"ftp://me:pw@h:2121/", "", "", 0, "me", "pw", 2121},
        {"ftp://me:pw@h:2121/", "you", "x", 0, "you", "x", 2121},
        {"ftp://h:2121/", "", "", 3000, "anonymous", "peer@", 3000},
        {"http://me:pw@h/f", "", "", 0, "", "", 80},
        {"http://h/f", "u", "p", 81, "u", "p", 81},
    };
    for (const Case& c : cases) {
        void* node = nullptr;
        lark::addnode(node, c.url, 1, c.portarg, c.userarg, c.passarg, "", false, true, false, false);
        ASSERT_NE(node, nullptr) << c.url;
        std::string user, pass;
        unsigned port = 0;
        lark::getuser(node, user);
        lark::getpass(node, pass);
        lark::getserverport(node, port);
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(pass, c.pass) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

} // namespace

namespace {

TEST(LocalPaths, WhereDownloadsGo)
{
    char made[] = "/tmp/skylark-home.XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string home = std::string(made) + "/not/yet";
    setenv("SKYLARK_HOME", (home + "/").c_str(), 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(lark::programdirectory(), home);
    EXPECT_TRUE(std::filesystem::is_directory(home)) << "created when missing";
    struct Case {
        const char* dir;
        const char* name;
        bool ok;
        const char* path;
    } cases[] = {
        {"/tmp/dl/", "a.zip", true, "/tmp/dl/a.zip"},
        {"/tmp/dl", "a.zip", true, "/tmp/dl/a.zip"},
        {"down", "a.zip", true, "down/a.zip"},
        {"", "a.zip", true, "a.zip"},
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
        if (c.ok) {
            std::string expected = c.path[0] == '/' ? c.path : home + "/" + c.path;
            EXPECT_EQ(path, expected);
        }
    }
    unsetenv("SKYLARK_HOME");
    std::filesystem::remove_all(made);
    std::string own = lark::programdirectory();
    EXPECT_FALSE(own.empty());
    EXPECT_NE(own.back(), '/');
}

} // namespace
