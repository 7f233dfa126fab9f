#include "lumod/model/cleanup.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "api/records_admin.h"
#include "base/base64.h"

namespace lumod::model {
namespace {

namespace api = klumo::api;

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string uidSignature(const std::string& operatorKey, uint32_t uid) {
  std::string text = std::to_string(uid);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), operatorKey.data(), static_cast<int>(operatorKey.size()),
       reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac, &len);
  return klumo::base64UrlEncode(std::string(reinterpret_cast<char*>(mac), len));
}

Answer deleteUserEvons(Call& c) {
  const std::string& key = c.world.settings.operatorKey;
  if (key.empty()) return state::forbidden("User clean-up is not enabled on this controller.");
  api::DeleteUserEvons args;
  if (auto err = decodeBody(c, args)) return err;
  if (!sameText(args.UidSign, uidSignature(key, args.Uid))) {
    return state::forbidden("The uidSign does not match user " + std::to_string(args.Uid) + ".");
  }
  auto q = c.tx.sql(
      "SELECT e.name, e.official, e.mode, "
      "(SELECT verstr FROM releases r WHERE r.evon = e.name ORDER BY seq DESC LIMIT 1), "
      "(SELECT COUNT(*) FROM instances i WHERE i.evon = e.name) "
      "FROM evons e WHERE e.owner = ? AND e.frozen = 0 ORDER BY e.seq");
  q.bind(static_cast<int64_t>(args.Uid));
  api::FreezeEvonsResult result;
  while (q.step()) {
    result.List.push_back(
        {q.text(0), q.integer(1) != 0, q.text(2), q.text(3), static_cast<uint64_t>(q.integer(4))});
  }
  for (const auto& f : result.List) {
    c.tx.sql("DELETE FROM instances WHERE evon = ?").bind(f.Evon).run();
    c.tx.sql("UPDATE evons SET frozen = 1 WHERE name = ?").bind(f.Evon).run();
  }
  return encode(result);
}

}  // namespace lumod::model
