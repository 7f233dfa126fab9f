#include "store/digest_auth.h"

#include "store/json_member.h"
#include "store/property.h"
#include "text/json_text.h"

namespace klumo::store {

std::string encodeDigestAuth(const digestAuthConf& conf) {
  text::JsonWriter w;
  w.beginObject().key("access_key").string(conf.AccessKey).key("secret_key").string(conf.SecretKey);
  return w.endObject().take();
}

Result<digestAuthConf> decodeDigestAuth(const std::string& text) {
  auto doc = parseJsonDocument(text);
  if (!doc.ok()) return doc.err;
  if (!doc.value.is_object()) return newError("the stored credentials are not a JSON object");
  digestAuthConf conf;
  const char* record = "digestAuthConf";
  if (Error err = readTextMember(doc.value, record, "access_key", &conf.AccessKey)) return err;
  if (Error err = readTextMember(doc.value, record, "secret_key", &conf.SecretKey)) return err;
  return conf;
}

Error SaveDigestAuth(const StoreConfig& cfg, const std::string& accessKey,
                     const std::string& secretKey, const std::string& tool) {
  return SaveProperty(cfg, tool, kDigestAuthProperty, encodeDigestAuth({accessKey, secretKey}));
}

Result<digestAuthConf> LoadDigestAuth(const StoreConfig& cfg, const std::string& tool) {
  auto text = LoadProperty(cfg, tool, kDigestAuthProperty);
  if (!text.ok()) return text.err;
  return decodeDigestAuth(text.value);
}

}  // namespace klumo::store
