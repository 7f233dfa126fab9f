// Base64 of RFC 4648 with the trailing "=" fill, in the standard alphabet
// ("+", "/") or the URL-safe one ("-", "_").
#pragma once

#include <string>
#include <string_view>

namespace klumo {

std::string base64Encode(std::string_view bytes);
std::string base64UrlEncode(std::string_view bytes);

}  // namespace klumo
