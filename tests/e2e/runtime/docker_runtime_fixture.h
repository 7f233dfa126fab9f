// The fixture of the docker runtime's end-to-end cases: a lumod on the
// namespaced Engine with one evon of its own, driven by klumoctl and signed
// requests, and what the Engine holds of that evon.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_in_namespace.h"
#include "klumoctl_user.h"
#include "signed_http.h"
#include "support/docker_env.h"
#include "support/lumod_process.h"

namespace klumo::e2e {

using nlohmann::json;
using testing::LumodProcess;

inline const std::string kAk = "AK-RUN", kSk = "runtime-secret";

class DockerRuntime : public ::testing::Test {
 protected:
  // A lumod on the Engine with one evon; `extra` adds lumod flags.
  void startLumod(const NamespacedEngine& e, const std::string& evon,
                  std::vector<std::string> extra = {}) {
    engine_ = &e;
    // The cases share the Engine (and a run by hand may find an earlier
    // run's containers): each evon name is new.
    evon_ = evon + "-" + std::to_string(::getpid()) + "-" + std::to_string(++made_);
    auto args = e.lumodArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    lumod_ = std::make_unique<LumodProcess>(LumodProcess::start({{{kAk, kSk}}, args, 0}));
    ASSERT_TRUE(lumod_->ok()) << lumod_->failure();
    reconnect();
    user_ = std::make_unique<KlumoctlUser>(*lumod_, "runner");
    ASSERT_EQ(user_->run({"login", kAk, kSk}).status, 0);
    ASSERT_EQ(user_->run({"register", evon_}).status, 0);
  }
  // What a case leaves running goes with it, not with the shared Engine.
  void TearDown() override {
    if (engine_ == nullptr) return;
    if (lumod_) lumod_->stop();
    for (const auto& [iid, c] : containers()) engine_->remove(c["Id"]);
  }
  void reconnect() { api_ = std::make_unique<SignedHttp>(lumod_->port(), kAk, kSk); }

  void release(const std::string& verstr, const std::string& image, const std::string& health,
               const json& env = json::object(), const std::string& flavor = "C1M1",
               int timeout = 2) {
    json body = {{"verstr", verstr}, {"image", image},
                 {"flavor", flavor}, {"mount_path", ""},
                 {"port", 8080},     {"health_check", {{"path", health}, {"timeout", timeout}}}};
    if (!env.empty()) body["env"] = env;
    auto r = api_->send("POST", "/v1/evons/" + evon_ + "/releases", body.dump());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
  }
  std::string deploy(const std::string& verstr, int expect) {
    auto r =
        user_->run({"deploy", evon_, verstr, "--region", "z0", "--expect", std::to_string(expect)});
    EXPECT_EQ(r.status, 0) << r.err;
    auto list = api_->getJson("/v1/evons/" + evon_ + "/deployments");
    return list.empty() ? "" : list.back().value("deployment_id", "");
  }
  json deployment(const std::string& id) {
    return api_->getJson("/v1/evons/" + evon_ + "/deployments/" + id);
  }
  // id -> status of the evon's instances, as lumod lists them.
  std::map<std::string, std::string> instances() {
    std::map<std::string, std::string> out;
    for (const auto& g : api_->getJson("/v1/evons/" + evon_ + "/instances?region=&release_ver=")) {
      for (const auto& i : g["instances"]) out[i["id"]] = i["status"];
    }
    return out;
  }
  // The Engine's containers of the evon: instance label -> the container.
  std::map<std::string, json> containers() {
    std::map<std::string, json> out;
    for (const auto& c : engine_->containers()) {
      if (c["Labels"].value("lumo.evon", "") == evon_) out[c["Labels"]["lumo.instance"]] = c;
    }
    return out;
  }
  std::set<std::string> containerIds() {
    std::set<std::string> out;
    for (const auto& [id, c] : containers()) out.insert(id);
    return out;
  }
  bool allRunning(size_t n) {
    auto list = instances();
    if (list.size() != n) return false;
    for (const auto& [id, status] : list) {
      if (status != "running") return false;
    }
    return true;
  }
  json logs(const std::string& verstr, const std::string& query) {
    return api_->getJson("/v1/evons/" + evon_ + "/releases/" + verstr + "/regions/z0/logs/search?" +
                         query);
  }

  // Has the container's first process write `text` on its standard output,
  // as if the instance printed it now.
  void say(const std::string& containerId, const std::string& text) {
    json exec = {{"Cmd", {"/bin/busybox", "sh", "-c", "echo " + text + " >/proc/1/fd/1"}}};
    auto made =
        json::parse(curl(engine_->socket,
                         {"-X", "POST", "-H", "Content-Type: application/json", "-d", exec.dump(),
                          "http://docker/v1.40/containers/" + containerId + "/exec"}),
                    nullptr, false);
    ASSERT_TRUE(made.is_object() && made["Id"].is_string()) << made;
    curl(engine_->socket,
         {"-X", "POST", "-H", "Content-Type: application/json", "-d", R"({"Detach":true})",
          "http://docker/v1.40/exec/" + made["Id"].get<std::string>() + "/start"});
  }

  // What haproxy logged (its master's notices, warnings and errors) in this lumod's state.
  std::string routerLog() const {
    std::ifstream in(lumod_->stateDir() + "/router/haproxy.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static inline int made_ = 0;
  const NamespacedEngine* engine_ = nullptr;
  std::string evon_;
  std::unique_ptr<LumodProcess> lumod_;
  std::unique_ptr<SignedHttp> api_;
  std::unique_ptr<KlumoctlUser> user_;
};

}  // namespace klumo::e2e
