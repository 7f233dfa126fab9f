// The operator's clean-up of one user: every evon of the user is frozen (its
// instances stopped; it takes no new releases or deployments) and reported.
// The request carries uidSign, the URL-safe base64 (with '=' fill) of
// HMAC-SHA1 under the operator key over the decimal user id, so only who
// holds lumod's --operator-key-file can ask for it.
#pragma once

#include <cstdint>
#include <string>

#include "lumod/model/call.h"

namespace lumod::model {

Answer deleteUserEvons(Call& c);  // DELETE /user/evons

// The uidSign of a user id under an operator key.
std::string uidSignature(const std::string& operatorKey, uint32_t uid);

}  // namespace lumod::model
