/* The least a libcurl program can do for one GET: initialise libcurl, fetch
 * the URL given, throw the body away. tools/bench builds it twice, as C and as
 * C++ with libstdc++ loaded (as klumoctl has it), to show how much of a small
 * command's peak memory is the libraries alone. */
#include <curl/curl.h>
#include <stddef.h>

static size_t discard(char* data, size_t size, size_t n, void* user) {
  (void)data;
  (void)user;
  return size * n;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  CURLcode rc = curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  return rc == CURLE_OK ? 0 : 1;
}
