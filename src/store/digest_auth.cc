#include "store/digest_auth.h"

#include <nlohmann/json.hpp>

#include "store/json_member.h"
#include "store/property.h"

namespace klumo::shutil {

namespace {

// TEMPORARY until the shared JSON text writer lands.
std::string jsonText(const std::string& s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<': case '>': case '&':
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace

std::string encodeDigestAuth(const digestAuthConf& conf) {
  return "{\"access_key\":" + jsonText(conf.AccessKey) + ",\"secret_key\":" +
         jsonText(conf.SecretKey) + "}";
}

Result<digestAuthConf> decodeDigestAuth(const std::string& text) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    // The reader's own text may quote the decrypted content, secret key included.
    return newError("the stored credentials are not valid JSON");
  }
  if (!doc.is_object()) return newError("the stored credentials are not a JSON object");
  digestAuthConf conf;
  if (Error err = readTextMember(doc, "access_key", &conf.AccessKey)) return err;
  if (Error err = readTextMember(doc, "secret_key", &conf.SecretKey)) return err;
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

}  // namespace klumo::shutil
