#include "shell/credentials.h"

namespace klumo::shell {

store::StoreConfig storeConfig(const Env& env) {
  return {[&env](const std::string& name) { return env.getenv(name); }, env.storeKeyFile};
}

Result<store::digestAuthConf> credentials(const Env& env, CredentialSource from) {
  if (from == CredentialSource::EnvironmentOrStore) {
    store::digestAuthConf pair{env.getenv(kAccessKeyVariable), env.getenv(kSecretKeyVariable)};
    if (!pair.AccessKey.empty() && !pair.SecretKey.empty()) return pair;
  }
  return store::LoadDigestAuth(storeConfig(env), kStoreTool);
}

}  // namespace klumo::shell
