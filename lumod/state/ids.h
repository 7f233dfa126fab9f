// Random ids of deployments and instances.
#pragma once

#include <string>

namespace lumod::state {

// A fresh random id of `hexDigits` lower-case hexadecimal digits.
std::string randomHex(int hexDigits);

}  // namespace lumod::state
