// The secret sweep: every command through its success and failure paths
// (login prompts, refusals by the controller, Engine failures, a controller
// that is not there) against a real lumod, with a distinctive secret key,
// store key and registry token. None of them may appear in any output, in
// lumod's log or in any file, except the encrypted credentials file that
// holds the pair and the input files that give lumod its users and token.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "api/client.h"
#include "base/context.h"
#include "support/fake_engine.h"
#include "support/lumod_process.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace klumo::testing {
namespace {

namespace fs = std::filesystem;

const std::string kAccessKey = "AKSWEEP01";
const std::string kSecretKey = "SK-sweep-4f7e1b9c2d";
const std::string kStoreKey = "ST-sweep-8a3c6e0";  // 16 bytes: AES-128
const std::string kRegistryToken = "RT-sweep-5d2b8f1a7c";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

class SecretSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    startRegistry();
    tokenFile_ = lumodInputs_.path() + "/registry.token";
    std::ofstream(tokenFile_) << kRegistryToken << "\n";
    fs::permissions(tokenFile_, fs::perms::owner_read | fs::perms::owner_write);
    lumod_ = std::make_unique<LumodProcess>(LumodProcess::start(
        {.users = {{kAccessKey, kSecretKey}},
         .extraArgs = {"--registry", "127.0.0.1:" + std::to_string(registryPort_),
                       "--registry-token-file", tokenFile_}}));
    ASSERT_TRUE(lumod_->ok()) << lumod_->failure();
    home_ = work_.path() + "/home";
    app_ = work_.path() + "/app";
    fs::create_directories(home_);
    fs::create_directories(app_);
    hosts_ = work_.path() + "/hosts.json";
    std::ofstream(hosts_) << R"({"lumo-controller": ")" << lumod_->url() << "\"}\n";
    std::ofstream(work_.path() + "/nowhere.json") << R"({"lumo-controller": "http://127.0.0.1:1"})"
                                                  << "\n";
  }

  void TearDown() override {
    lumod_.reset();
    registry_.stop();
    if (registryThread_.joinable()) registryThread_.join();
  }

  // The registry as lumod reads it: every user's namespace holds
  // sweep-image:1.0, so releases of it are accepted.
  void startRegistry() {
    registry_.Get("/v2/_catalog", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"repositories":["u1/sweep-image","u2/sweep-image","u3/sweep-image"]})",
                      "application/json");
    });
    registry_.Get(R"(/v2/(u[0-9]+/sweep-image)/tags/list)", [](const httplib::Request& req,
                                                               httplib::Response& res) {
      res.set_content(R"({"name":")" + std::string(req.matches[1]) + R"(","tags":["1.0"]})",
                      "application/json");
    });
    // One request per connection, so stopping does not wait out a kept-alive one.
    registry_.set_keep_alive_max_count(1);
    registryPort_ = registry_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(registryPort_, 0);
    registryThread_ = std::thread([this] { registry_.listen_after_bind(); });
  }

  std::map<std::string, std::string> env() const {
    std::map<std::string, std::string> vars = {{"HOME", home_},
                                               {"KLUMOCTL_STORE_KEY", kStoreKey},
                                               {"DOCKER_HOST", dockerHost_},
                                               {"TZ", "UTC"}};
    vars.insert(extraEnv_.begin(), extraEnv_.end());
    return vars;
  }

  // `klumoctl --hosts_config HOSTS args...`, kept for the sweep.
  CliResult run(std::vector<std::string> args, const std::string& stdinText = {},
                const std::string& hosts = {}) {
    args.insert(args.begin(), {"--hosts_config", hosts.empty() ? hosts_ : hosts});
    CliResult r = runCli(args, env(), stdinText);
    std::string line;
    for (const auto& a : args) line += " " + a;
    outputs_.push_back({"klumoctl" + line, r.out + r.err});
    return r;
  }

  // The controller's image name for `image`, as push and pull get it.
  std::string targetOf(const std::string& image, const std::string& scope) {
    auto client = api::New({kAccessKey, kSecretKey, lumod_->url(), nullptr});
    auto t = client->GetImageToken(Context::Background(), {image, scope});
    EXPECT_FALSE(t.err) << t.err.text();
    return t.value.ImageName;
  }

  // Every place a secret must not be: what each command wrote, lumod's
  // log, and every file under the test's folders and lumod's (its state among them).
  void expectNoSecretAnywhere(const std::vector<std::string>& secrets) {
    std::vector<std::pair<std::string, std::string>> places = outputs_;
    places.push_back({"lumod's log", lumod_->log()});
    const fs::path credentials = fs::path(home_) / ".klumoctl" / ".digestauth";
    for (const std::string& root : {work_.path(), lumod_->scratchDir()}) {
      for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        // The users file is lumod's input of the secret key: it must hold it.
        if (e.path() == credentials || e.path().filename() == "users") continue;
        places.push_back({e.path().string(), slurp(e.path())});
      }
    }
    ASSERT_GT(places.size(), 20u);
    for (const auto& [where, text] : places) {
      for (const std::string& secret : secrets) {
        EXPECT_EQ(text.find(secret), std::string::npos) << "a secret in " << where << ":\n" << text;
      }
    }
  }

  TempDir work_;
  TempDir lumodInputs_;
  std::unique_ptr<LumodProcess> lumod_;
  std::string home_, app_, hosts_, tokenFile_;
  std::string dockerHost_ = "unix:///nonexistent/klumo-sweep.sock";
  std::vector<std::pair<std::string, std::string>> outputs_;
  std::map<std::string, std::string> extraEnv_;
  httplib::Server registry_;
  std::thread registryThread_;
  int registryPort_ = 0;
};

TEST_F(SecretSweep, NoCommandShowsOrLeavesASecret) {
  const std::string nowhere = work_.path() + "/nowhere.json";

  // Not logged in yet, then every way of logging in, refused and accepted.
  run({"list"});
  run({"login", kAccessKey, "wrong-" + kSecretKey});
  run({"region"});  // refused with the stored wrong pair
  run({"login"}, kAccessKey + "\nwrong-" + kSecretKey + "\n");
  ASSERT_EQ(run({"login"}, kAccessKey + "\n" + kSecretKey + "\n").status, 0);
  ASSERT_EQ(run({"login", "-u", kAccessKey, "-p", kSecretKey}).status, 0);
  run({"login", kAccessKey, kSecretKey}, "", nowhere);
  ASSERT_EQ(run({"login", kAccessKey, kSecretKey}).status, 0);

  // The catalog and the evons, with their refusals.
  EXPECT_EQ(run({"region"}).status, 0);
  run({"flavor"});
  EXPECT_EQ(run({"register", "sweep-app", "-d", "the sweep"}).status, 0);
  run({"register", "sweep-app"});  // already there
  run({"register", "Bad Name!"});
  run({"list"});
  run({"apply", "someone-elses-app"});
  run({"unapply", "someone-elses-app"});
  run({"image"});
  run({"region"}, "", nowhere);

  // Releases, deployments, instances and logs, found and not found.
  run({"release", "--mkconfig", app_});
  {
    // The default spec, naming the sweep's evon and image.
    std::string spec = slurp(app_ + "/lumo.yaml");
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"you-evon-name", "sweep-app"},
          {"you-app:1.0", "sweep-image:1.0"}}) {
      size_t at = spec.find(from);
      if (at != std::string::npos) spec.replace(at, from.size(), to);
    }
    std::ofstream(app_ + "/lumo.yaml", std::ios::trunc) << spec;
  }
  EXPECT_EQ(run({"release", "--config", app_}).status, 0);
  run({"release", "--config", work_.path() + "/missing"});
  run({"release", "sweep-app"});
  run({"release", "sweep-app", "v1", "-d"});
  EXPECT_EQ(run({"deploy", "sweep-app", "v1", "--region", "z0", "--expect", "1"}).status, 0);
  run({"deploy", "sweep-app", "v9", "--region", "z0", "--expect", "1"});
  run({"deploy", "sweep-app", "--all"});
  run({"deploy", "sweep-app", "--id", "nope"});
  run({"instance", "sweep-app", "--all"});
  run({"log", "sweep-app", "v1", "--region", "z0", "--show", "detail"});
  run({"attach", "sweep-app", "--region", "z0", "--instance", "i1"});

  // The Engine: missing, then refusing, then pushing and pulling.
  run({"push", "sweep-image:1.0"});
  FakeEngine engine("/tmp/klumo-sweep-engine." + std::to_string(getpid()) + ".sock");
  dockerHost_ = engine.address();
  engine.expect("GET", "/v1.20/version", EngineReply::json(500, R"({"message":"engine down"})"));
  run({"push", "sweep-image:1.0"});

  const std::string pushTarget = targetOf("sweep-image:1.0", "push");
  const std::string repo = pushTarget.substr(0, pushTarget.rfind(':'));
  engine.expect("GET", "/v1.20/version", EngineReply::json(200, R"({"Version":"20.10.24"})"));
  engine.expect("GET", "/v1.20/images/json", EngineReply::json(200, R"([{"Id":"sha256:c58e"}])"));
  engine.expect("POST", "/v1.20/images/sha256:c58e/tag", EngineReply::json(201, ""));
  EngineReply pushed;
  pushed.chunks = {R"({"status":"Pushed","progressDetail":{},"id":"b279"})"
                   "\n",
                   R"({"errorDetail":{"message":"denied"},"error":"denied"})"
                   "\n"};
  engine.expect("POST", "/v1.20/images/" + repo + "/push", pushed);
  engine.expect("DELETE", "/v1.20/images/" + pushTarget, EngineReply::json(200, "[]"));
  run({"push", "sweep-image:1.0"});

  engine.expect("GET", "/v1.20/version", EngineReply::json(200, R"({"Version":"20.10.24"})"));
  engine.expect("POST", "/v1.20/images/create",
                EngineReply::json(401, R"({"message":"wrong credentials"})"));
  engine.expect("POST", "/v1.20/images/create",
                EngineReply::json(200, R"({"status":"Pull complete","id":"b279"})"
                                       "\n"));
  run({"pull", "sweep-image:1.0"});

  // The credentials went to the Engine, and only there.
  std::vector<std::string> secrets = {kSecretKey, kStoreKey, kRegistryToken};
  bool tokenSent = false;
  for (const EngineRequest& r : engine.requests()) {
    std::string auth = r.header("X-Registry-Auth");
    if (auth.size() > 4) {
      secrets.push_back(auth);
      tokenSent = true;
    }
  }
  EXPECT_TRUE(tokenSent) << "push and pull never reached the Engine with credentials";

  run({"unregister", "sweep-app"});
  run({"unregister", "sweep-app"});
  EXPECT_EQ(run({"logout"}).status, 0);
  run({"logout"});
  run({"region"});

  // The pair from the environment, accepted and refused, with no file.
  extraEnv_ = {{"KLUMOCTL_ACCESS_KEY", kAccessKey}, {"KLUMOCTL_SECRET_KEY", kSecretKey}};
  EXPECT_EQ(run({"region"}).status, 0);
  run({"list"});
  run({"release", "sweep-app"});
  extraEnv_["KLUMOCTL_SECRET_KEY"] = "wrong-" + kSecretKey;
  EXPECT_EQ(run({"region"}).status, 1);
  extraEnv_.clear();

  expectNoSecretAnywhere(secrets);
}

}  // namespace
}  // namespace klumo::testing
