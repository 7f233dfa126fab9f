// What every operation of the model works with: the fixed world (settings,
// catalog, registry), the transaction of this request, the calling user, the
// request's path parameters, query and body, and the one instant the whole
// request happens at.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/codec.h"
#include "base/error.h"
#include "lumod/state/catalog.h"
#include "lumod/state/ids.h"
#include "lumod/state/refusal.h"
#include "lumod/state/settings.h"
#include "lumod/state/store.h"
#include "text/time.h"

namespace lumod::state {
class Registry;
}
namespace lumod::runtime {
class Runtime;
}

namespace lumod::model {

struct World {
  const state::Settings& settings;
  const state::Catalog& catalog;
  state::Registry* registry;  // nullptr when no registry is configured
  runtime::Runtime& runtime;
};

// The images of a user's namespace in the registry, or why they cannot be
// read.
using ImageList = klumo::Result<std::vector<klumo::api::Image>>;

struct Call {
  const World& world;
  state::Tx& tx;
  int64_t uid;                                      // the signed-in user
  int64_t nowMs;                                    // the request's instant
  std::vector<std::string> params;                  // path parameters, decoded
  const std::map<std::string, std::string>& query;  // decoded, first value per key
  const std::string& body;
  bool bodySigned = true;  // false: the signature left the body out, so it is not the user's word
  // The caller's images, read before the transaction for the operations
  // that need them (a registry may be slow, and the store waits for no
  // one); nullptr without a registry.
  const ImageList* images = nullptr;

  const std::string& param(size_t i) const { return params.at(i); }
  // The query value of `key`, empty when absent.
  std::string arg(const std::string& key) const {
    auto it = query.find(key);
    return it == query.end() ? std::string() : it->second;
  }
};

// An operation: the JSON text of its answer, or its refusal.
using Answer = klumo::Result<std::string>;

// The request body decoded into a record with the checked readers that the
// client uses; malformed JSON or a member of the wrong type is a 400, and so
// is a body the signature did not cover: anyone could have written it.
template <class T>
klumo::Error decodeBody(const Call& c, T& out) {
  if (!c.bodySigned) {
    return state::invalidArgs(
        "The request body is not covered by its signature: send it as application/json.");
  }
  if (auto err = klumo::api::decodeJson(c.body, out)) {
    return state::invalidArgs("The request body is not a valid JSON record: " + err.text());
  }
  return {};
}

template <class T>
std::string encode(const T& v) {
  return klumo::api::encodeJson(v);
}

// The answer of an operation that returns no data.
inline Answer done() { return std::string("{}"); }

// Timestamps lumod hands out: UTC, written with "Z".
inline klumo::text::Time timeAt(int64_t ms) {
  int64_t sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  return klumo::text::Time::fromUnix(sec, static_cast<int32_t>((ms - sec * 1000) * 1000000));
}

}  // namespace lumod::model
