/*
 * Turns an incoming HTTP request into a reply: host check, target parsing, route lookup, signature
 * check, then the route's operation inside a store transaction. Setup goes through create, which
 * records the users in the store and builds the runtime before the caller gets the object.
 * Requests share the current users through an atomically swapped pointer, so keys can be replaced
 * while others are being served. The catalog, registry and runtime reach the operations through a
 * World made for each request.
 */
#include "lumod/server/service.h"

#include <optional>

#include "lumod/server/reply.h"
#include "lumod/server/routes.h"
#include "lumod/server/signature.h"
#include "lumod/server/url.h"
#include "lumod/state/refusal.h"

namespace lumod::server {
namespace {

int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Service::Service(const state::Settings& settings, state::Store& store, state::Catalog catalog,
                 Clock clock)
    : settings_(settings), store_(store), catalog_(std::move(catalog)), clock_(std::move(clock)) {
  if (!clock_) clock_ = wallClockMs;
  // With settings.registry empty, registry_ stays null, and the runtime and each World are then
  // given a null pointer.
  if (!settings.registry.empty()) {
    registry_ = std::make_unique<state::Registry>(settings.registry, settings.registryToken);
  }
}

klumo::Result<std::unique_ptr<Service>> Service::create(const state::Settings& settings,
                                                        state::Store& store, Clock clock,
                                                        runtime::Router* router) {
  state::Catalog catalog = state::defaultCatalog();
  if (!settings.catalogFile.empty()) {
    auto loaded = state::loadCatalog(settings.catalogFile);
    if (loaded.err) return loaded.err;
    catalog = std::move(loaded.value);
  }
  // The constructor is private, out of make_unique's reach. The runtime is made after this, so it
  // is given the catalog_ inside the heap object, not the local one that was moved from.
  std::unique_ptr<Service> s(new Service(settings, store, std::move(catalog), std::move(clock)));
  if (auto err = s->replaceUsers(settings.users)) return err;
  auto runtime = runtime::makeRuntime(settings, store, s->catalog_, s->registry_.get(), router);
  if (runtime.err) return runtime.err;
  s->runtime_ = std::move(runtime.value);
  return s;
}

klumo::Error Service::replaceUsers(const std::map<std::string, std::string>& users) {
  auto fresh = std::make_shared<Users>();
  fresh->keys = users;
  auto err = store_.transact([&](state::Tx& tx) {
    for (const auto& [ak, sk] : users) {
      // A known key keeps its row and so its uid; the SELECT then reads the uid of old and new
      // keys alike.
      tx.sql("INSERT OR IGNORE INTO users (access_key) VALUES (?)").bind(ak).run();
      auto q = tx.sql("SELECT uid FROM users WHERE access_key = ?");
      q.bind(ak);
      q.step();
      fresh->uids[ak] = q.integer(0);
    }
    return true;
  });
  if (err) return klumo::wrapf("cannot record the users: ", err);
  // Swapped in only after the transaction succeeded, so a uid in use is one the store has
  // recorded.
  users_.store(std::move(fresh));
  return {};
}

Reply Service::handle(const Incoming& in) {
  // Before any signature work: a request meant for another server is not
  // this one's to judge.
  if (hosts_) {
    if (auto refused = hosts_->refusal(in)) return *refused;
  }
  auto target = parseTarget(in.target);
  if (!target) return replyFor(state::invalidArgs("The request path holds a malformed %-escape."));
  const auto& segs = target->segments;
  if (segs.empty() || segs[0] != "v1") {
    return replyFor(
        state::notFound("No such resource: " + target->rawPath + "; the API lives under /v1."));
  }
  // The route is found first so that a refused signature is counted under
  // it; that there is no such operation is said only to a signed request.
  std::vector<std::string> below(segs.begin() + 1, segs.end());
  std::vector<std::string> params;
  const Route* route = findRoute(in.method, below, params);
  // The index is the route's position in routes(), which needs findRoute to return a pointer into
  // that same vector; -1 means none matched.
  int routeIndex = route ? static_cast<int>(route - routes().data()) : -1;

  std::shared_ptr<const Users> users = users_.load();
  Verdict verdict = verifySignature(in, *target, users->keys);
  if (!verdict.ok) {
    Reply refused = unauthorized(verdict.reason);
    refused.route = routeIndex;
    return refused;
  }
  if (route == nullptr) {
    return replyFor(state::notFound("No operation " + in.method + " " + target->rawPath + "."));
  }

  model::World world{settings_, catalog_, registry_.get(), *runtime_};
  model::Answer answer;
  int64_t now = clock_();
  // The lookup finds its key: replaceUsers gives each entry of keys a uid, and both maps come from
  // one snapshot.
  int64_t uid = users->uids.at(verdict.accessKey);
  // Read before the transaction: a slow registry holds up this request
  // alone, not every request waiting for the store.
  std::optional<model::ImageList> images;
  if (route->readsImages && registry_) images = registry_->images(uid);
  auto run = [&](state::Tx& tx) {
    model::Call call{world, tx, uid, now, params, target->query, in.body, verdict.bodyCovered};
    if (images) call.images = &*images;
    answer = route->operation(call);
  };
  klumo::Error err;
  if (route->access == Access::Reads) {
    err = store_.read(run);
  } else {
    err = store_.transact([&](state::Tx& tx) {
      run(tx);
      return !answer.err;  // a refused operation leaves nothing behind
    });
  }
  // A store error outranks the operation's own; 200 needs both to be absent.
  Reply reply = err ? replyFor(err) : answer.err ? replyFor(answer.err) : Reply{200, answer.value};
  reply.route = routeIndex;
  return reply;
}

std::map<std::string, uint64_t> Service::instanceStates() {
  std::map<std::string, uint64_t> byState;
  store_.read([&](state::Tx& tx) {
    std::vector<std::string> evons;
    auto q = tx.sql("SELECT name FROM evons");
    while (q.step()) evons.push_back(q.text(0));
    // The names are gathered first, so the query has been stepped to its end before the runtime
    // uses the same transaction.
    runtime::RuntimeCall call{tx, clock_()};
    for (const auto& evon : evons) {
      for (const auto& i : runtime_->instances(call, evon, "", "")) ++byState[i.status];
    }
  });
  return byState;
}

}  // namespace lumod::server
