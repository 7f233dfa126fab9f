#include "engine_stand_in.h"

#include "unit/lumod/layers.h"

namespace lumod::testing {

using nlohmann::json;

namespace {

void reply(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

}  // namespace

EngineStandIn::EngineStandIn(bool swarm) : swarm_(swarm) {
  routeContainers();
  routeSwarm();
  server_.start();
}

bool EngineStandIn::look(httplib::Response& res) {
  if (failNext_) {
    failNext_ = false;
    reply(res, 500, {{"message", "the Engine is busy"}});
    return false;
  }
  view_ = boxes_;
  if (shownOnce_) view_ = *std::exchange(shownOnce_, std::nullopt);
  return true;
}

// A container listing fixes the view; the full records asked for after it
// come from that view, as they would from the same moment.
void EngineStandIn::routeContainers() {
  auto& s = server_.server;
  s.Get("/v1.40/containers/json", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!look(res)) return;
    json list = json::array();
    for (const auto& b : view_) {
      list.push_back({{"Id", b.id},
                      {"Labels", b.labels},
                      {"State", b.state},
                      {"Created", 1700000000},
                      {"NetworkSettings", {{"Networks", {{"bridge", {{"IPAddress", b.ip}}}}}}}});
    }
    reply(res, 200, list);
  });
  s.Get(R"(/v1.40/containers/([^/]+)/json)",
        [this](const httplib::Request& req, httplib::Response& res) {
          std::lock_guard<std::mutex> lock(mu_);
          for (const auto& b : view_) {
            if (b.id != req.matches[1]) continue;
            reply(res, 200,
                  {{"Id", b.id},
                   {"RestartCount", b.restarts},
                   {"State", {{"Status", b.state}, {"StartedAt", b.started}}}});
            return;
          }
          reply(res, 404, {{"message", "No such container"}});
        });
  s.Get(R"(/v1.40/(containers|services)/([^/]+)/logs)",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  s.Post("/v1.40/containers/create", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    Box b;
    b.id = "c" + std::to_string(++made_);
    b.labels = json::parse(req.body)["Labels"];
    boxes_.push_back(b);
    reply(res, 201, {{"Id", b.id}});
  });
  s.Post(R"(/v1.40/containers/([^/]+)/start)",
         [this](const httplib::Request& req, httplib::Response& res) {
           std::lock_guard<std::mutex> lock(mu_);
           for (auto& b : boxes_) {
             if (b.id != req.matches[1]) continue;
             b.state = "running";
             b.ip = "127.0.0.1";
             b.started = nextStart();
           }
           res.status = 204;
         });
  s.Post(R"(/v1.40/containers/([^/]+)/stop)",
         [this](const httplib::Request& req, httplib::Response& res) {
           std::lock_guard<std::mutex> lock(mu_);
           for (auto& b : boxes_) {
             if (b.id != req.matches[1]) continue;
             b.state = "exited";
             if (onCall) onCall("stop " + b.labels.value("lumo.instance", ""));
           }
           res.status = 204;
         });
  s.Delete(R"(/v1.40/containers/([^/]+))",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard<std::mutex> lock(mu_);
             for (const auto& b : boxes_) {
               if (b.id == req.matches[1] && onCall)
                 onCall("remove " + b.labels.value("lumo.instance", ""));
             }
             std::erase_if(boxes_, [&](const Box& b) { return b.id == req.matches[1]; });
             res.status = 204;
           });
}

// The services listing fixes the view; the tasks and nodes asked for after
// it come from that view. Each task runs on a node of its own, at the box's
// address.
void EngineStandIn::routeSwarm() {
  auto& s = server_.server;
  s.Get("/v1.40/services", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    if (look(res)) reply(res, 200, services_);
  });
  s.Get("/v1.40/tasks", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    json list = json::array();
    auto add = [&](const Box& b, const char* desired) {
      list.push_back({{"ID", b.id},
                      {"ServiceID", b.service},
                      {"NodeID", "n-" + b.id},
                      {"DesiredState", desired},
                      {"Slot", 1},
                      {"CreatedAt", "2026-12-21T10:00:00Z"},
                      {"Status",
                       {{"State", b.state},
                        {"Timestamp", b.started},
                        {"PortStatus", {{"Ports", {{{"PublishedPort", b.port}}}}}}}}});
    };
    for (const auto& b : retired_) add(b, "shutdown");
    for (const auto& b : view_) add(b, "running");
    reply(res, 200, list);
  });
  s.Get("/v1.40/nodes", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    json list = json::array();
    for (const auto& b : view_) list.push_back({{"ID", "n-" + b.id}, {"Status", {{"Addr", b.ip}}}});
    reply(res, 200, list);
  });
  s.Post("/v1.40/services/create", [this](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu_);
    json spec = json::parse(req.body);
    std::string id = "s" + std::to_string(++made_);
    services_.push_back({{"ID", id}, {"CreatedAt", "2026-12-21T10:00:00Z"}, {"Spec", spec}});
    for (int i = 0; i < spec["Mode"]["Replicated"]["Replicas"].get<int>(); ++i) {
      Box b;
      b.id = "t" + std::to_string(++made_);
      b.service = id;
      b.labels = spec["Labels"];
      b.state = unplaceable_ ? "pending" : "running";
      b.ip = "127.0.0.1";
      b.port = unplaceable_ ? 0 : spec["EndpointSpec"]["Ports"][0]["TargetPort"].get<int64_t>();
      b.started = nextStart();
      boxes_.push_back(b);
    }
    reply(res, 201, {{"ID", id}});
  });
  s.Delete(R"(/v1.40/services/([^/]+))",
           [this](const httplib::Request& req, httplib::Response& res) {
             std::lock_guard<std::mutex> lock(mu_);
             std::string id = req.matches[1];
             std::erase_if(services_, [&](const json& svc) { return svc["ID"] == id; });
             std::erase_if(boxes_, [&](const Box& b) { return b.service == id; });
             res.status = 200;
           });
}

void EngineStandIn::restart(Box& b) {
  if (swarm_) {
    Box old = b;
    old.state = "failed";
    retired_.push_back(old);
    b.id = "t" + std::to_string(++made_);
  } else {
    ++b.restarts;
  }
  b.started = nextStart();
}

void EngineStandIn::apply(Change change) {
  std::lock_guard<std::mutex> lock(mu_);
  switch (change) {
    case Change::none: return;
    case Change::restarted:
      for (auto& b : boxes_) restart(b);
      return;
    case Change::restartedByHand:
      for (auto& b : boxes_) b.started = nextStart();
      return;
    case Change::stopped:
      shownOnce_ = boxes_;
      for (auto& b : *shownOnce_) b.state = swarm_ ? "failed" : "exited";
      for (auto& b : boxes_) restart(b);
      return;
    case Change::movedAddress:
      shownOnce_ = boxes_;
      for (auto& b : *shownOnce_) b.ip = "172.18.0.7";
      return;
    case Change::replaced:
      for (auto& b : boxes_) {
        b.id = "c" + std::to_string(++made_);
        b.started = nextStart();
      }
      return;
    case Change::engineDown: failNext_ = true; return;
    case Change::unplaceable: unplaceable_ = true; return;
  }
}

}  // namespace lumod::testing
