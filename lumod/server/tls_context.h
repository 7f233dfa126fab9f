// The TLS side of lumod's front: a server context from PEM files.
#pragma once

#include <string>

#include "base/error.h"

namespace boost::asio::ssl {
class context;
}

namespace lumod::server {

// Loads the certificate chain and private key into `ctx` and checks that
// they belong together; TLS 1.2 and later only. The error names the file at
// fault and OpenSSL's reason, never the key's contents.
klumo::Error loadTlsContext(boost::asio::ssl::context& ctx, const std::string& certFile,
                            const std::string& keyFile);

}  // namespace lumod::server
