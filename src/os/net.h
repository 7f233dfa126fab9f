// Network addresses as the system's resolver library reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace klumo::os {

// The 4 (IPv4) or 16 (IPv6) bytes of a numeric address; 0 when text is not one.
int parseAddress(const std::string& text, uint8_t out[16]);

// A proxy setting of the system: the proxy ("host:port", empty for none)
// and the patterns of the names reached directly.
struct ProxySetting {
  std::string proxy;
  std::vector<std::string> bypass;
  bool operator==(const ProxySetting&) const = default;
};

// The proxy the user's system settings name for URLs of `scheme` ("http" or
// "https"): Windows' Internet settings; none on other systems, whose
// settings are the proxy variables libcurl reads itself.
ProxySetting systemProxy(const std::string& scheme);

// The Internet settings' texts as a setting: `proxies` is "host:port" or a
// list such as "http=h:80;https=h:443" (the entry for `scheme`, else one
// without a scheme), `bypass` a list such as "<local>;*.corp;10.*"
// (separated by ';', ',' or blanks).
ProxySetting proxyFromSettings(const std::string& scheme, const std::string& proxies,
                               const std::string& bypass);

// Whether the setting's bypass list reaches `host` directly, as Windows reads
// the list: "*" stands for any run of characters, a name without one for that
// host alone, "<local>" for every name without a dot; letters in any case.
bool bypassesProxy(const ProxySetting& setting, const std::string& host);

// The reason for a socket call's error number (as libcurl reports it), in
// the words of the POSIX system's strerror with a lower-case first letter
// ("connection refused"), on every system.
std::string socketErrorText(long err);

}  // namespace klumo::os
