// A failed libcurl transfer as the error the caller reads: the address that
// could not be reached (a proxy named as such), the certificate file that
// could not be read, an early end of the answer.
#pragma once

#include <curl/curl.h>

#include <string>

#include "base/error.h"
#include "http/transport.h"
#include "http/url.h"

namespace klumo::http {

struct CurlFailure {
  CURLcode code = CURLE_OK;
  std::string detail;     // libcurl's error buffer, or its text for `code`
  long osErr = 0;         // the system's error number, 0 when none
  bool overUnix = false;  // a unix socket transport
  std::string target;     // "host:port" of the URL, or the socket path
};

Error curlFailure(const CurlFailure& f, const CurlOptions& options);

// Where a request to `url` connects, as failures name it: the unix socket's
// path, else "host:port" with the scheme's port when the URL gives none.
std::string curlTarget(const Url& url, const CurlOptions& options);

}  // namespace klumo::http
