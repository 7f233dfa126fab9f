# The libcurl the project builds from Debian's source (sourced by
# tools/linux-deps and tools/windows-deps): HTTP and HTTPS only, through
# proxies and unix sockets, none of the protocols, compressions, HTTP/2 or
# authentication schemes the programs never ask for. Each of those would
# bring its libraries, loaded by every run.
curl_options=(
  -DHTTP_ONLY=ON -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF
  -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBPSL=OFF -DCURL_USE_GSSAPI=OFF
  -DENABLE_MANUAL=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DPICKY_COMPILER=OFF
  -DBUILD_SHARED_LIBS=OFF
)
