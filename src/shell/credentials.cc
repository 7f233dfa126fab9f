#include "shell/credentials.h"

namespace klumo::commands {

shutil::StoreConfig storeConfig(const Env& env) {
  return {[&env](const std::string& name) { return env.getenv(name); }, env.storeKeyFile};
}

Result<shutil::digestAuthConf> credentials(const Env& env, CredentialSource from) {
  if (from == CredentialSource::EnvironmentOrStore) {
    shutil::digestAuthConf pair{env.getenv(kAccessKeyVariable), env.getenv(kSecretKeyVariable)};
    if (!pair.AccessKey.empty() && !pair.SecretKey.empty()) return pair;
  }
  return shutil::LoadDigestAuth(storeConfig(env), kStoreTool);
}

}  // namespace klumo::commands
