// Image names as the tool handles them: the short name the controller is
// asked about, the local lookup name, and the registry reference that the
// controller hands back and that ends up in Engine request paths.
#pragma once

#include <string>
#include <string_view>

namespace klumo::docker {

// The part after the last "/" (empty when the name ends in "/"); the name
// itself when it has no "/". team/app:1.0 gives app:1.0.
std::string stripImageName(std::string_view name);

// True for a short image id: exactly twelve characters from 0-9 and a-z.
bool isImageId(std::string_view name);

// The name as the Engine's image list is asked for it: the name itself when
// it has a ":", otherwise the name with ":latest".
std::string lookupName(std::string_view name);

// A reference split into its repository and its tag (empty when it has none).
// The tag is what follows the last ":" after the last "/", so a registry
// port (127.0.0.1:5000/app) is not mistaken for a tag.
struct RepoTag {
  std::string repository;
  std::string tag;
};
RepoTag splitReference(std::string_view reference);

// True when `reference` is a well-formed image reference without digest:
// [domain "/"] path-component ("/" path-component)* [":" tag], at most 255
// characters of name. Names that come from outside go into Engine request
// paths, so anything else (dots, query marks, empty parts) is refused.
bool isValidReference(std::string_view reference);

}  // namespace klumo::docker
