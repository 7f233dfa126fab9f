// The built klumoctl against a started lumod: a user's whole day, from login
// to logout, with the outputs the commands define.
#include <filesystem>
#include <fstream>
#include <regex>

#include "klumoctl_user.h"
#include "signed_http.h"

namespace klumo::e2e {
namespace {

using testing::LumodProcess;

const std::string kAliceAk = "AK-ALICE", kAliceSk = "alice-secret";
const std::string kBobAk = "AK-BOB", kBobSk = "bob-secret";

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(lumod_.ok()) << lumod_.failure(); }
  // Logs the user in.
  void login(const KlumoctlUser& user, const std::string& ak, const std::string& sk) {
    auto r = user.run({"login", ak, sk});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out, "login success\n");
  }
  // Writes a release spec for `evon` into a new folder and returns it.
  std::string spec(const std::string& evon) {
    std::string dir = lumod_.scratchDir() + "/spec-" + evon;
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/lumo.yaml")
        << "evonname: " << evon << "\nverstr: v1\nimage: you-app:1.0\nflavor: C1M1\n";
    return dir;
  }

  LumodProcess lumod_ = LumodProcess::start({{{kAliceAk, kAliceSk}, {kBobAk, kBobSk}}, {}, 0});
  KlumoctlUser alice_{lumod_, "alice"}, bob_{lumod_, "bob"};
  const std::string cmd_ = LumodProcess::klumoctlPath();
};

std::string pad(const std::string& s, size_t width) {
  return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

TEST_F(Lifecycle, AWrongSecretIsRefusedWithTheRequestId) {
  auto r = alice_.run({"login", kAliceAk, "not-the-secret"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(withoutDate(r.err),
                               std::regex(R"(Invalid ak sk \(Request ID: [A-Za-z0-9_-]{16}\)\n)")))
      << r.err;
  // The refusal is in lumod's log under that request id (every line is
  // written once lumod has stopped).
  std::string reqid = r.err.substr(r.err.size() - 18, 16);
  ASSERT_EQ(lumod_.stop(), 0);
  std::string log = lumod_.log();
  EXPECT_NE(log.find("GET /v1/regions 401 "), std::string::npos) << log;
  EXPECT_NE(log.find("reqid=" + reqid + " note=signature mismatch for AK-ALICE\n"),
            std::string::npos)
      << log;
}

TEST_F(Lifecycle, RegisterReleaseDeployWatchAndUnregister) {
  login(alice_, kAliceAk, kAliceSk);
  if (HasFatalFailure()) return;

  auto r = alice_.run({"region"});
  EXPECT_EQ(r.out, "Name      Desc\nz0        East China (local)\nz1        North China (local)\n");
  r = alice_.run({"flavor"});
  EXPECT_EQ(r.out,
            "Name       Cpu      Mem          Disk\n"
            "C1M1       1X       1024MB       \n"
            "C2M4       2X       4096MB       40GB\n"
            "G4M16      4X       16384MB      100GB\n");

  r = alice_.run({"register", "app1", "-d", "first app"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Registering evon app1...\nEvon name:\t app1\nAccess mode:\t PRIVATE\n"
            "Description:\t first app\n\n");
  r = alice_.run({"list"});
  EXPECT_EQ(r.out, "Name      Mode         Desc\napp1      PRIVATE      first app\n");

  std::string dir = lumod_.scratchDir() + "/app1";
  std::filesystem::create_directories(dir);
  r = alice_.run({"release", "--mkconfig", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "write default spec to " + dir + "/lumo.yaml\n");
  {
    std::ifstream in(dir + "/lumo.yaml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text = std::regex_replace(text, std::regex("evonname: you-evon-name"), "evonname: app1");
    std::ofstream(dir + "/lumo.yaml") << text;
  }
  r = alice_.run({"release", "--config", dir});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Use the config file of " + dir +
                       "/lumo.yaml\nBuild success\n"
                       "Evon:      app1\n"
                       "           Version:      v1\n"
                       "           Image:        you-app:1.0\n"
                       "           Flavor:       C1M1\n"
                       "           Desc:         \n"
                       "           Env:          \n"
                       "You can also see the release via run `" +
                       cmd_ + " release app1 -d`\n");

  r = alice_.run({"deploy", "app1", "v1", "--region", "z0", "--expect", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  SignedHttp api(lumod_.port(), kAliceAk, kAliceSk);
  auto deployments = api.getJson("/v1/evons/app1/deployments");
  ASSERT_EQ(deployments.size(), 1u);
  std::string id = deployments[0]["deployment_id"];
  EXPECT_EQ(r.out, "Deploy success\nPlease run `" + cmd_ + " deploy app1 --id " + id +
                       "` to view you deploy\nPlease run `" + cmd_ +
                       " release app1 v1 -d` to view you release\n");

  r = alice_.run({"deploy", "app1", "--all"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string created = deployments[0]["ctime"].get<std::string>().substr(0, 19);
  created[10] = ' ';
  EXPECT_EQ(r.out, pad("Version", 13) + pad("Expect", 12) + pad("Region", 12) + pad("Created", 25) +
                       pad("Id", 22) + pad("Status", 15) + "Message\n" + pad("v1", 13) +
                       pad("2", 12) + pad("z0", 12) + pad(created, 25) + pad(id, 22) +
                       pad("succeeded", 15) + "2 of 2 instances running.\n");

  r = alice_.run({"instance", "app1", "--all"});
  auto groups = api.getJson("/v1/evons/app1/instances?region=&release_ver=");
  ASSERT_EQ(groups.size(), 1u);
  // The long time form: fraction without trailing zeros, "Z" shown as +0000 UTC.
  std::vector<std::pair<std::string, std::string>> rows;
  size_t timeWidth = 5;
  for (const auto& i : groups[0]["instances"]) {
    std::string ctime = i["ctime"];  // 2026-12-21T09:00:00.123Z
    std::string shown = ctime.substr(0, 10) + " " + ctime.substr(11, ctime.size() - 12);
    if (shown.find('.') != std::string::npos) {
      while (shown.back() == '0') shown.pop_back();
      if (shown.back() == '.') shown.pop_back();
    }
    rows.emplace_back(i["id"], shown + " +0000 UTC");
    timeWidth = std::max(timeWidth, rows.back().second.size());
  }
  std::string want = pad("ID", 21) + pad("Ctime", timeWidth + 6) + pad("Status", 13) +
                     pad("Region", 12) + "Verstr\n";
  for (const auto& [rowId, time] : rows) {
    want += pad(rowId, 21) + pad(time, timeWidth + 6) + pad("running", 13) + pad("z0", 12) + "v1\n";
  }
  EXPECT_EQ(r.out, want + "\n");

  r = alice_.run({"log", "app1", "v1", "--region", "z0"});
  auto records =
      api.getJson("/v1/evons/app1/releases/v1/regions/z0/logs/search?size=100")["records"];
  ASSERT_EQ(records.size(), 8u);
  std::string lines;
  for (const auto& rec : records) lines += rec["message"].get<std::string>() + "\n";
  EXPECT_EQ(r.out, lines);

  r = alice_.run({"unregister", "app1"});
  EXPECT_EQ(r.out, "Unregistering evon app1...\nUnregister evon app1 succeed.\n");
  EXPECT_EQ(alice_.run({"list"}).out, "Name      Mode      Desc\n");
  r = alice_.run({"logout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(withoutDate(alice_.run({"list"}).err),
            "Please login with access key/secret key first.\n");
}

TEST_F(Lifecycle, AnotherUsersPrivateEvonStaysOutOfReach) {
  login(alice_, kAliceAk, kAliceSk);
  if (HasFatalFailure()) return;
  login(bob_, kBobAk, kBobSk);
  auto r = alice_.run({"register", "secret-app"});
  ASSERT_EQ(r.status, 0) << r.err;

  const std::regex notFound(
      R"(Error NotFound: Evon secret-app is not found; run `list` to see your evons\. \(Request ID: [A-Za-z0-9_-]{16}\)\n)");
  EXPECT_EQ(bob_.run({"list"}).out, "Name      Mode      Desc\n");
  r = bob_.run({"unregister", "secret-app"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Unregistering evon secret-app...\n");
  EXPECT_TRUE(std::regex_match(withoutDate(r.err), notFound)) << r.err;
  r = bob_.run({"release", "--config", spec("secret-app")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(std::regex_match(withoutDate(r.err), notFound)) << r.err;
  EXPECT_EQ(alice_.run({"list"}).out,
            "Name            Mode         Desc\nsecret-app      PRIVATE      \n");
}

TEST_F(Lifecycle, StateSurvivesARestart) {
  login(alice_, kAliceAk, kAliceSk);
  if (HasFatalFailure()) return;
  auto r = alice_.run({"register", "kept", "-m", "public"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(lumod_.stop(), 0);  // a clean stop on SIGTERM
  ASSERT_TRUE(lumod_.restart()) << lumod_.failure();
  EXPECT_EQ(alice_.run({"list"}).out, "Name      Mode        Desc\nkept      PUBLIC      \n");
}

TEST_F(Lifecycle, ARequestSignedForAnotherBodyIsRefused) {
  SignedHttp api(lumod_.port(), kAliceAk, kAliceSk);
  std::string signedFor = R"({"name":"harmless","mode":"PRIVATE"})";
  auto res = api.send("POST", "/v1/evons", R"({"name":"tampered","mode":"PUBLIC"})", &signedFor);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->body, R"({"error":"unauthorized"})");
  res = api.send("POST", "/v1/evons", signedFor);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(api.getJson("/v1/evons"),
            nlohmann::json::parse(R"([{"desc":"","mode":"PRIVATE","name":"harmless"}])"));
}

}  // namespace
}  // namespace klumo::e2e
