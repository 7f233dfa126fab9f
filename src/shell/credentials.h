// Where a command's access key and secret key come from: two variables for
// unattended use, or the credential store that login writes.
#pragma once

#include <string>

#include "base/error.h"
#include "shell/env.h"
#include "store/digest_auth.h"
#include "store/store_key.h"

namespace klumo::shell {

// The variables that, both set and not empty, give a command its credentials
// without a credential file (for CI and other unattended use).
inline constexpr const char* kAccessKeyVariable = "KLUMOCTL_ACCESS_KEY";
inline constexpr const char* kSecretKeyVariable = "KLUMOCTL_SECRET_KEY";

// Where a command's credentials come from: the two variables when both are
// set, else the credential store; login checks what it has just stored.
enum class CredentialSource { EnvironmentOrStore, StoreOnly };

// The credential store as this program's world configures it.
store::StoreConfig storeConfig(const Env& env);

// The fixed tool name under which the credentials are stored.
inline constexpr const char* kStoreTool = "klumoctl";

// The pair `from` names; an error when there is none (or the store cannot
// be read).
Result<store::digestAuthConf> credentials(const Env& env, CredentialSource from);

}  // namespace klumo::shell
