// region, flavor and image: the controller's catalogue as tables.
#include <fstream>
#include <memory>

#include "account_fixture.h"
#include "http/transport.h"

namespace klumo::testing {
namespace {

class CatalogCommands : public AccountTest {
 protected:
  void SetUp() override { loginAs("AK", "SK"); }

  // Runs `command` against one answer of the controller at `target`.
  CliResult listing(const std::string& command, const std::string& target, int status,
                    const std::string& body) {
    fake.expect("GET", target).reply(status, body);
    CliResult r = run({command, "extra", "words"});
    fake.verify();
    return r;
  }
};

TEST_F(CatalogCommands, Tables) {
  struct Case {
    std::string command, target, body, out;
  };
  const Case cases[] = {
      {"region", "/v1/regions", R"([{"name":"z0","desc":"East China"},{"name":"z1"}])",
       "Name      Desc\n"
       "z0        East China\n"
       "z1        \n"},
      {"region", "/v1/regions", "[]", "Name      Desc\n"},
      // One flavor with a disk gives every row the disk column.
      {"flavor", "/v1/flavors",
       R"([{"name":"small","cpu":1,"memory":1024,"disk":""},
           {"name":"large","cpu":16,"memory":65536,"disk":"100G","gpu":"T4"}])",
       "Name       Cpu      Mem          Disk\n"
       "small      1X       1024MB       \n"
       "large      16X      65536MB      100G\n"},
      {"flavor", "/v1/flavors",
       R"([{"name":"gpu","cpu":2,"memory":4096,"gpu":"T4"},{"name":"b","cpu":0,"memory":0}])",
       "Name      Cpu      Mem\n"
       "gpu       2X       4096MB\n"
       "b         0X       0MB\n"},
      {"flavor", "/v1/flavors", "null", "Name      Cpu      Mem\n"},
      {"image", "/v1/images",
       R"([{"name":"you-app","tag":"1.0","ctime":"2018-03-01T10:20:30+08:00"},
           {"name":"another-image","tag":"latest","ctime":"2018-03-02T11:00:00.123456Z"},
           {"name":"bare","ctime":"2018-03-03T23:59:59-05:00"}])",
       "Name                      Ctime\n"
       "you-app:1.0               2018-03-01 10:20:30\n"
       "another-image:latest      2018-03-02 11:00:00\n"
       "bare:                     2018-03-03 23:59:59\n"},
      {"image", "/v1/images", "[]", "Name      Ctime\n"},
  };
  for (const Case& c : cases) {
    CliResult r = listing(c.command, c.target, 200, c.body);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.command << " " << c.body;
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CatalogCommands, FailuresPrintNoPartialTable) {
  struct Case {
    std::string command, target;
    int status;
    std::string body, err;  // the part before " (Request ID: ...)"
  };
  const Case cases[] = {
      {"region", "/v1/regions", 500, R"({"error":"InternalError","desc":"try later"})",
       "Error InternalError: try later"},
      {"flavor", "/v1/flavors", 200,
       R"([{"name":"ok","cpu":1,"memory":1},{"name":"bad","cpu":-2}])",
       "Error json: cannot unmarshal number -2 into field Flavor.cpu of type uint64: json: cannot "
       "unmarshal number -2 into field Flavor.cpu of type uint64"},
      {"image", "/v1/images", 200, R"([{"name":"a","tag":"1","ctime":"yesterday"}])",
       "Error parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\": cannot parse "
       "\"yesterday\" as \"2006\": parsing time \"yesterday\" as \"2006-01-02T15:04:05Z07:00\": "
       "cannot parse \"yesterday\" as \"2006\""},
      {"image", "/v1/images", 401, R"({"error":"bad token"})",
       "Error bad token: Please login with access key/secret key first."},
  };
  for (const Case& c : cases) {
    CliResult r = listing(c.command, c.target, c.status, c.body);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string err = withoutDatePrefix(r.err);
    std::string tail = " (Request ID: " + reqId(fake.received().size() - 1) + ")\n";
    EXPECT_EQ(err, c.err + tail);
  }
}

// Notes each request that passes through it on its way to the default
// transport.
class NotingTransport : public http::Transport {
 public:
  explicit NotingTransport(std::shared_ptr<std::vector<std::string>> seen)
      : seen_(std::move(seen)) {}
  Result<std::unique_ptr<http::Response>> RoundTrip(const Ctx& ctx, http::Request& req) override {
    seen_->push_back(req.method + " " + req.url.String() + " " + req.header.Get("Authorization"));
    return http::DefaultTransport()->RoundTrip(ctx, req);
  }

 private:
  std::shared_ptr<std::vector<std::string>> seen_;
};

TEST_F(CatalogCommands, TheWorldsTransportCarriesTheSignedRequests) {
  fake.expect("GET", "/v1/regions").reply(200, R"([{"name":"z0"}])");
  auto seen = std::make_shared<std::vector<std::string>>();
  CliRun run;
  run.args = {"--hosts_config", hosts, "region"};
  run.env = vars;
  run.customize = [seen](shell::Env& env) {
    env.newTransport = [seen] { return std::make_shared<NotingTransport>(seen); };
  };
  CliResult r = runCli(run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Name      Desc\nz0        \n");
  fake.verify();
  ASSERT_EQ(seen->size(), 1u);
  EXPECT_EQ(seen->at(0).rfind("GET " + fake.url() + "/v1/regions Kelto AK:", 0), 0u) << seen->at(0);
}

// The controller's trusted roots are named by the program's environment, not
// the process's: a missing file there is the error, before any request.
TEST_F(CatalogCommands, TrustedRootsComeFromTheProgramsEnvironment) {
  std::string https = "https" + fake.url().substr(4);
  std::string file = home.path() + "/https.json";
  {
    std::ofstream out(file);
    out << "{\"lumo-controller\": \"" << https << "\"}";
  }
  auto vars2 = vars;
  vars2["SSL_CERT_FILE"] = "/nope.pem";
  CliResult r = runCli({"--hosts_config", file, "region"}, vars2);
  std::string cause = "Get \"" + https +
                      "/v1/regions\": tls: cannot read certificate file \"/nope.pem\" "
                      "(SSL_CERT_FILE): no such file or directory";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(withoutDatePrefix(r.err).rfind("Error " + cause + ": " + cause + " (Request ID: ", 0),
            0u)
      << r.err;
  EXPECT_TRUE(fake.received().empty());
}

TEST_F(AccountTest, CatalogCommandsNeedALogin) {
  for (const char* command : {"region", "flavor", "image"}) {
    CliResult r = run({command});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(withoutDatePrefix(r.err), "Please login with access key/secret key first.\n");
  }
  EXPECT_TRUE(fake.received().empty());
}

}  // namespace
}  // namespace klumo::testing
