#include "lumod/model/catalog_ops.h"

#include "lumod/state/registry.h"

namespace lumod::model {
namespace {

bool isLower(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }

// NAME[:TAG] as a registry repository takes it: NAME of lower-case letters,
// digits and single '.', '_' or '-' between them; TAG of up to 128 letters,
// digits, '_', '.' and '-', not starting with '.' or '-'.
bool isImageName(const std::string& image) {
  auto colon = image.find(':');
  std::string name = image.substr(0, colon);
  if (name.empty() || !isLower(name.front()) || !isLower(name.back())) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char ch = name[i];
    if (isLower(ch)) continue;
    if ((ch != '.' && ch != '_' && ch != '-') || !isLower(name[i + 1])) return false;
  }
  if (colon == std::string::npos) return true;
  std::string tag = image.substr(colon + 1);
  if (tag.empty() || tag.size() > 128 || tag.front() == '.' || tag.front() == '-') return false;
  for (char ch : tag) {
    bool ok = isLower(ch) || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == '.' || ch == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Answer listRegions(Call& c) { return encode(c.world.catalog.regions); }

Answer listFlavors(Call& c) { return encode(c.world.catalog.flavors); }

Answer listImages(Call& c) {
  if (c.images == nullptr) return encode(std::vector<klumo::api::Image>{});
  if (c.images->err) return c.images->err;
  return encode(c.images->value);
}

Answer getImageToken(Call& c) {
  std::string image = c.arg("image_name"), scope = c.arg("scope");
  if (scope != "push" && scope != "pull") {
    return state::invalidArgs("Invalid scope \"" + scope + "\": use push or pull.");
  }
  if (!isImageName(image)) {
    return state::invalidArgs(
        "Invalid image name \"" + image +
        "\": use lower-case letters, digits, '.', '_' and '-', and an optional :TAG.");
  }
  const state::Registry* reg = c.world.registry;
  if (reg == nullptr) {
    return state::notFound("This controller has no image registry; start lumod with --registry.");
  }
  klumo::api::ImageToken t{reg->address() + "/" + state::Registry::namespaceOf(c.uid) + "/" + image,
                           reg->address(), reg->token()};
  return encode(t);
}

}  // namespace lumod::model
