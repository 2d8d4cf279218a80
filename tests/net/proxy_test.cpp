// Proxies: the environment's variables, no_proxy, and requests through a
// proxy the test starts (plain ones passed on, https through CONNECT).
#include "net/Proxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "net/PageFetch.h"
#include "net/untHttp.h"
#include "tests/common/TlsTestSupport.h"
#include "tests/net/ScriptedServer.h"

namespace zelvaro {
namespace {

using testing::ReadRequest;
using testing::ScriptedServer;
using testing::Send;
using testing::TestProxy;
using testing::TlsFront;

TEST(Proxy, NoProxyEntries) {
  const struct {
    const char* list;
    const char* host;
    uint16_t port;
    bool direct;
  } cases[] = {
      {"*", "any.example", 80, true},
      {"example.com", "example.com", 80, true},
      {"example.com", "www.EXAMPLE.com", 80, true},
      {".example.com", "www.example.com", 80, true},
      {"*.example.com", "a.b.example.com", 443, true},
      {"example.com", "badexample.com", 80, false},
      {"example.com:8080", "example.com", 8080, true},
      {"example.com:8080", "example.com", 80, false},
      {"localhost, 127.0.0.1", "127.0.0.1", 80, true},
      {"10.0.0.0/8,192.168.1.0/24", "10.1.2.3", 80, true},
      {"10.0.0.0/8,192.168.1.0/24", "192.168.2.1", 80, false},
      {"", "example.com", 80, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NoProxyMatches(c.list, c.host, c.port), c.direct) << c.list << " / " << c.host;
  }
}

TEST(Proxy, AddressesAndVariables) {
  TProxyParams p = ParseProxyAddress("http://user:p%40ss@proxy.example:3128/");
  EXPECT_EQ(p.ProxyServer, "proxy.example");
  EXPECT_EQ(p.ProxyPort, 3128);
  EXPECT_EQ(p.ProxyUsername, "user");
  EXPECT_EQ(p.ProxyPassword, "p@ss");
  EXPECT_EQ(ParseProxyAddress("proxy.example").ProxyPort, 1080);
  for (const char* bad :
       {"socks5://proxy:1080", "https://proxy:443", "http://:80", "proxy:99999"}) {
    EXPECT_THROW(ParseProxyAddress(bad), EProxyError) << bad;
  }

  std::map<std::string, std::string> vars;
  TEnvironment env = [&vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  auto proxy_for = [&](const char* protocol, const char* host) {
    auto found = EnvironmentProxy(protocol, host, 80, env);
    return found ? found->ProxyServer : std::string("direct");
  };
  EXPECT_EQ(proxy_for("http", "a.example"), "direct");
  vars = {{"HTTP_PROXY", "upper"}, {"HTTPS_PROXY", "secure"}};
  EXPECT_EQ(proxy_for("http", "a.example"), "upper");
  EXPECT_EQ(proxy_for("HTTPS", "a.example"), "secure");
  vars["http_proxy"] = "lower";
  vars["NO_PROXY"] = "b.example";
  EXPECT_EQ(proxy_for("http", "a.example"), "lower");
  EXPECT_EQ(proxy_for("http", "b.example"), "direct");
  vars["https_proxy"] = "ftp://nothing";
  EXPECT_THROW(proxy_for("https", "a.example"), EProxyError);
}

const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

TEST(Proxy, RequestsGoThroughTheProxy) {
  TestProxy proxy;
  ScriptedServer server({{ReadRequest(), Send(kOk)}, {ReadRequest(), Send(kOk)}});
  TlsFront front(server.Port(), testing::LocalhostCert());
  THttpClient client;
  client.ProxyParams =
      ParseProxyAddress("http://who:secret@127.0.0.1:" + std::to_string(proxy.Port()));
  // Plain: the whole address goes to the proxy, with its credentials.
  EXPECT_EQ(client.Get(server.Url("/a.kif")), "ok");
  // https: a tunnel, inside which the server's own certificate is checked.
  EXPECT_EQ(client.Get(front.Url("/b.kif")), "ok");
  const auto heads = proxy.Heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[0].substr(0, heads[0].find("\r\n")), "GET " + server.Url("/a.kif") + " HTTP/1.1");
  EXPECT_NE(heads[0].find("\r\nProxy-Authorization: Basic d2hvOnNlY3JldA==\r\n"),
            std::string::npos);
  const std::string authority = "127.0.0.1:" + std::to_string(front.Port());
  EXPECT_EQ(heads[1], "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority +
                          "\r\nProxy-Authorization: Basic d2hvOnNlY3JldA==\r\n\r\n");
  ASSERT_TRUE(server.WaitDone());
  EXPECT_EQ(server.Requests()[1].substr(0, 20), "GET /b.kif HTTP/1.1\r");
}

TEST(Proxy, RefusalsAndBypass) {
  ScriptedServer server({{ReadRequest(), Send(kOk)}});
  TlsFront front(server.Port(), testing::LocalhostCert());
  {
    TestProxy refusing(true);
    THttpClient client;
    client.ProxyParams = ParseProxyAddress(refusing.Address());
    try {
      client.Get(front.Url());
      ADD_FAILURE();
    } catch (const EProxyError& e) {
      EXPECT_NE(e.Message().find("中継を断りました"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("403 Forbidden"), std::string::npos) << e.Message();
    }
  }
  uint16_t closed = 0;
  ::close(testing::ListenLoopback(1, closed));
  // An unreachable proxy is named, for https (tunnel) and plain http alike.
  const std::string closed_proxy = "127.0.0.1:" + std::to_string(closed);
  for (const std::string& url : {front.Url(), std::string("http://record.example/a.kif")}) {
    THttpClient client;
    client.ProxyParams = ParseProxyAddress(closed_proxy);
    try {
      client.Get(url);
      ADD_FAILURE() << url;
    } catch (const EProxyError& e) {
      EXPECT_NE(e.Message().find("プロキシ " + closed_proxy + " に接続できません"),
                std::string::npos)
          << e.Message();
      EXPECT_EQ(e.Message().find("record.example"), std::string::npos) << e.Message();
    }
  }

  // The program's downloads read the environment; no_proxy sends them direct.
  TestProxy proxy;
  ::setenv("https_proxy", proxy.Address().c_str(), 1);
  ::setenv("no_proxy", "localhost", 1);
  TPageFetcher fetcher;
  fetcher.FetchLines(front.Url("/", "localhost"));
  ::unsetenv("https_proxy");
  ::unsetenv("no_proxy");
  EXPECT_EQ(fetcher.Lines(), std::vector<std::string>{"ok"});
  EXPECT_TRUE(proxy.Heads().empty());
}

}  // namespace
}  // namespace zelvaro
