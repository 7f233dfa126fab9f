/*
 * Reads JSON in two steps, from text to a Json tree and from the tree into the record, and writes
 * records straight to text; the template bodies are defined here, so other sources can link only
 * the types instantiated at the end.
 */
#include "api/codec.h"

#include "api/record_json.h"

namespace klumo::api {

template <class T>
Error decodeJson(std::string_view body, T& out) {
  Json j;
  // A text that does not parse returns here, before out is touched.
  if (Error err = parseJsonValue(body, j)) return err;
  Decoder d;
  readJson(d, j, out);
  return d.err();
}

template <class T>
std::string encodeJson(const T& value) {
  text::JsonWriter w;
  writeJson(w, value);
  return w.take();
}

#define KLUMO_API_INSTANTIATE(T)                                                          \
  template Error decodeJson<T>(std::string_view,                                          \
                               T&); /* NOLINT(bugprone-macro-parentheses): T is a type */ \
  template std::string encodeJson<T>(const T&);
#define KLUMO_API_INSTANTIATE_WITH_LIST(R) \
  KLUMO_API_INSTANTIATE(R)                 \
  KLUMO_API_INSTANTIATE(std::vector<R>)

// A type used with decodeJson or encodeJson elsewhere must be covered by this list, or the program
// does not link.
KLUMO_API_RECORDS(KLUMO_API_INSTANTIATE_WITH_LIST)
KLUMO_API_INSTANTIATE_WITH_LIST(std::string)
KLUMO_API_INSTANTIATE(EnvMap)
KLUMO_API_INSTANTIATE(std::optional<EnvMap>)

}  // namespace klumo::api
