#include "shell/req_client.h"

#include "api/client.h"
#include "http/transport.h"
#include "os/net.h"
#include "shell/errors.h"
#include "xlog/xlog.h"

namespace klumo::shell {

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

}  // namespace klumo::shell
