#include "shell/endpoints.h"

#include "api/client.h"
#include "http/transport.h"
#include "os/files.h"
#include "os/net.h"
#include "shell/build_settings.h"
#include "shell/errors.h"
#include "store/digest_auth.h"
#include "store/json_member.h"
#include "xlog/xlog.h"

namespace klumo::commands {

env envProd() {
  // The host of the https URL, at the port the scheme implies.
  std::string url = settings::prodURL();
  auto scheme = url.find("://");
  std::string host = url.substr(scheme == std::string::npos ? 0 : scheme + 3);
  host = host.substr(0, host.find_first_of(":/"));
  return {url, host + ":443", ""};
}

env envLocal() { return {"http://127.0.0.1:3214", "127.0.0.1:3214", ""}; }

Result<env> decodeHostsConfig(const std::string& content) {
  auto doc = shutil::parseJsonDocument(content);
  if (!doc.ok()) return doc.err;
  // A literal null would leave no record to use; it is refused like any
  // other document that is not an object.
  if (!doc.value.is_object()) {
    return newError("json: cannot unmarshal " + std::string(doc.value.type_name()) +
                    " into value of type env");
  }
  env e;
  const struct {
    const char* member;
    std::string* field;
  } members[] = {
      {"lumo-controller", &e.LumoController}, {"lumo-host", &e.LumoHost}, {"indexd", &e.Indexd}};
  for (const auto& m : members) {
    if (Error err = shutil::readTextMember(doc.value, "env", m.member, m.field)) return err;
  }
  return e;
}

Result<env> getEvonEnv(const rootArgs& root) {
  if (root.local) return envLocal();
  if (root.hostsConfigFile.empty()) return envProd();
  auto content = os::readFile(root.hostsConfigFile);
  if (!content.ok()) {
    return makeError<hostsConfigError>("Read hostsConfigFile error: " + content.err.text());
  }
  auto decoded = decodeHostsConfig(content.value);
  if (!decoded.ok()) {
    return makeError<hostsConfigError>("Unmarshal hostsConfigFile error: " + decoded.err.text());
  }
  return decoded;
}

shutil::StoreConfig storeConfig(const Env& env) {
  return {[&env](const std::string& name) { return env.getenv(name); }, env.storeKeyFile};
}

namespace {

Result<shutil::digestAuthConf> credentials(const Env& env, CredentialSource from) {
  if (from == CredentialSource::EnvironmentOrStore) {
    shutil::digestAuthConf pair{env.getenv(kAccessKeyVariable), env.getenv(kSecretKeyVariable)};
    if (!pair.AccessKey.empty() && !pair.SecretKey.empty()) return pair;
  }
  return shutil::LoadDigestAuth(storeConfig(env), kStoreTool);
}

}  // namespace

Result<ReqClient> obtainReqClient(Session& s, CredentialSource from) {
  ReqClient rc;
  rc.logger = xlog::NewDummy();
  rc.ctx = xlog::NewContext(Context::Background(), rc.logger);
  // The endpoint comes before the credentials, so that a bad hosts-config
  // file is reported also to a user who is not logged in.
  auto endpoint = getEvonEnv(s.root);
  if (!endpoint.ok()) return endpoint.err;
  auto pair = credentials(s.env, from);
  if (!pair.ok()) {
    // Why the store failed is not the user's concern: a missing, foreign or
    // damaged file all mean logging in again.
    return newEvonCliError(kErrNotLoggedIn, "Please login with access key/secret key first.");
  }
  api::Config cfg;
  cfg.AccessKey = pair.value.AccessKey;
  cfg.SecretKey = pair.value.SecretKey;
  cfg.Host = endpoint.value.LumoController;
  if (s.env.newTransport) {
    cfg.Transport = s.env.newTransport();
  } else {
    // A controller that goes silent is given up on after two minutes.
    // The system's proxy settings stand in for a scheme's proxy variables
    // only when the environment sets none of them (libcurl reads those).
    auto systemProxy = [&s](const std::string& scheme, std::initializer_list<const char*> vars) {
      for (const char* v : vars) {
        if (!s.env.getenv(v).empty()) return os::ProxySetting{};
      }
      return os::systemProxy(scheme);
    };
    cfg.Transport = http::NewCurlTransport(
        {.sslCertFile = s.env.getenv("SSL_CERT_FILE"),
         .curlCaBundle = s.env.getenv("CURL_CA_BUNDLE"),
         .sslCertDir = s.env.getenv("SSL_CERT_DIR"),
         .systemProxyHttp = systemProxy("http", {"http_proxy", "all_proxy", "ALL_PROXY"}),
         .systemProxyHttps =
             systemProxy("https", {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}),
         .stallTimeout = std::chrono::seconds(120)});
  }
  cfg.TZ = s.env.lookupEnv("TZ");
  rc.client = api::New(cfg);
  return rc;
}

Error ReqClient::rpcFailure(const Error& err) const {
  return newRPCErrorWithReqid(err, logger->ReqId());
}

Error isEvonAppAvailable(const Session& s, const std::vector<std::string>& args) {
  if (!args.empty()) return Error();
  return newEvonCliError(kErrUsage,
                         "Missing evon name, run `" + s.cmdName() + " list` to find one.");
}

}  // namespace klumo::commands
