// How one request becomes the options of a libcurl handle. Every request
// starts from libcurl's defaults and sets all it needs, so nothing of an
// earlier request through the same handle lingers.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>

#include "http/curl_pool.h"
#include "http/request.h"

namespace klumo::http {

// The functions libcurl calls back during a transfer, and their argument.
struct CurlCallbacks {
  curl_write_callback header;
  curl_write_callback write;
  curl_read_callback read;
  void* self;
};

// What goes out after the head: nothing, or `length` bytes (-1: in chunks).
struct CurlBody {
  bool sends = false;
  int64_t length = 0;
};

struct CurlSlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistFree>;

// The trusted-roots file the options name (SSL_CERT_FILE, else
// CURL_CA_BUNDLE) and the variable it came from; an empty path when none.
struct CaFile {
  std::string path;
  const char* variable = "";
};
CaFile caFileOf(const CurlOptions& options);

// Resets the easy handle `easy` and sets the options of `req`; libcurl's
// error text goes to `errbuf` (CURL_ERROR_SIZE bytes). The returned header
// list is in use until the transfer ends.
CurlHeaderList applyRequest(CURL* easy, char* errbuf, const CurlOptions& options,
                            const Request& req, const CurlBody& body, const CurlCallbacks& cb);

}  // namespace klumo::http
