// How one request becomes the options of a pooled libcurl handle. A handle
// keeps its options from one request to the next, so what the request before
// already put in place is not set again.
#pragma once

#include <curl/curl.h>

#include "http/curl_pool.h"
#include "http/request.h"

namespace klumo::http {

// The functions libcurl calls back during a transfer.
struct CurlCallbacks {
  curl_write_callback header;
  curl_write_callback write;
  curl_read_callback read;
};

// Whether requests to the host of `url` go around a proxy from the
// environment; the answer for the last host is kept on the handle.
bool goesDirect(CurlHandles& h, const Url& url);

// Puts the options of a request of `shape` in place: those every request of
// the transport shares and those of the method. A handle that holds them
// already is left as it is; any other starts again from libcurl's defaults,
// so nothing of an earlier request lingers.
void applyShape(CurlHandles& h, const CurlSettings& settings, const CurlShape& shape, const CurlCallbacks& cb);

// Sets the URL of `url` unless the handle holds it already.
void applyUrl(CurlHandles& h, const Url& url);

// The header lines of `req`, and only those: no default Accept, no Expect
// round trip, no invented Content-Type. `chunked` when the body goes out in
// chunks.
void applyHeaderLines(CurlHandles& h, const Request& req, bool sendsBody, bool chunked);

}  // namespace klumo::http
