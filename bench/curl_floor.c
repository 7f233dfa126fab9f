/* The least a libcurl program can do for one signed GET: initialise libcurl,
 * fetch the URL given with the Authorization header given, throw the body
 * away. tools/bench links it with the same libcurl as klumoctl, to show how
 * much of a small command's peak memory is the libraries alone; its C++
 * sibling is curl_floor.cc. */
#include <curl/curl.h>
#include <stddef.h>
#include <stdio.h>

static size_t discard(char* data, size_t size, size_t n, void* user) {
  (void)data;
  (void)user;
  return size * n;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  char auth[512];
  if (snprintf(auth, sizeof auth, "Authorization: %s", argv[2]) >= (int)sizeof auth) return 2;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURL* easy = curl_easy_init();
  struct curl_slist* headers = curl_slist_append(NULL, auth);
  curl_easy_setopt(easy, CURLOPT_URL, argv[1]);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  CURLcode rc = curl_easy_perform(easy);
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  curl_global_cleanup();
  return rc == CURLE_OK ? 0 : 1;
}
