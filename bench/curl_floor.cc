// The least a C++ libcurl program does for one signed GET: libcurl
// initialised, the Authorization header given, the body kept in a
// std::string as a client that reads it must, its size printed. It links
// libstdc++ and the same libcurl as klumoctl; tools/bench measures klumoctl's
// `list` against it.
#include <curl/curl.h>

#include <cstdio>
#include <string>

namespace {

size_t keep(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  std::string body;
  std::string auth = std::string("Authorization: ") + argv[2];
  curl_slist* headers = curl_slist_append(nullptr, auth.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &keep);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  CURLcode rc = curl_easy_perform(easy);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  std::printf("%zu\n", body.size());
  return rc == CURLE_OK ? 0 : 1;
}
