// Evon, access, catalog and image operations.
#include "api/calls.h"
#include "api/record_json.h"

namespace klumo::api {

// Posts to the collection path that GetEvons lists; the name travels inside args and not in the
// path, as it does for the calls on an existing evon.
Error Client::CreateEvon(const Ctx& ctx, const EvonArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons"), args);
}

Error Client::DeleteEvon(const Ctx& ctx, const std::string& name) {
  Calls c(*this);
  return c.call(ctx, nullptr, "DELETE", c.url("/evons" + seg(name)));
}

Result<std::vector<EvonInfo>> Client::GetEvons(const Ctx& ctx) {
  Calls c(*this);
  return c.get<std::vector<EvonInfo>>(ctx, c.url("/evons"));
}

// The name in the path is the whole request. UnApplyEvon is its counterpart, and neither hands
// over a decoder, so the outcome is just the Error.
Error Client::ApplyEvon(const Ctx& ctx, const std::string& name) {
  Calls c(*this);
  return c.call(ctx, nullptr, "POST", c.url("/evons" + seg(name) + "/apply"));
}

Error Client::UnApplyEvon(const Ctx& ctx, const std::string& name) {
  Calls c(*this);
  return c.call(ctx, nullptr, "POST", c.url("/evons" + seg(name) + "/unapply"));
}

// The path is a collection of its own, not a part of /evons, and its answer is a list of plain
// texts, not of EvonInfo records.
Result<std::vector<std::string>> Client::GetAppliedevons(const Ctx& ctx) {
  Calls c(*this);
  return c.get<std::vector<std::string>>(ctx, c.url("/appliedevons"));
}

// An empty Desc is left out when the record is written as JSON, so passing one sends {} and not an
// empty desc.
Error Client::ChangeEvonDesc(const Ctx& ctx, const std::string& name,
                             const EvonChangeDescArgs& args) {
  Calls c(*this);
  return c.send(ctx, "POST", c.url("/evons" + seg(name) + "/desc"), args);
}

Result<std::vector<Flavor>> Client::ListFlavors(const Ctx& ctx) {
  Calls c(*this);
  return c.get<std::vector<Flavor>>(ctx, c.url("/flavors"));
}

Result<std::vector<Region>> Client::ListRegions(const Ctx& ctx) {
  Calls c(*this);
  return c.get<std::vector<Region>>(ctx, c.url("/regions"));
}

Result<std::vector<Image>> Client::ListImages(const Ctx& ctx) {
  Calls c(*this);
  return c.get<std::vector<Image>>(ctx, c.url("/images"));
}

// The query's fixed order, image_name then scope, is also ascending.
Result<ImageToken> Client::GetImageToken(const Ctx& ctx, const ImageTokenArgs& args) {
  Calls c(*this);
  return c.get<ImageToken>(ctx, c.url("/images/token", toQuery(args)));
}

}  // namespace klumo::api
