// The release spec file "lumo.yaml": its record, its default text and the
// reader that fills the record from a file's content.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/records.h"
#include "base/error.h"

namespace klumo::releasespec {

// Environment variables by scope ("global" or a region name), passed on to
// the controller as they are.
using api::EnvMap;
using api::EnvVariable;

struct healthCheck {
  std::string Path;
  uint64_t Timeout = 0;
};

struct buildArgs {
  std::string Verstr;
  std::string Desc;
  std::string Image;
  std::string Flavor;
  std::string Network;
  uint64_t Port = 0;
  std::string MountPath;
  healthCheck HealthCk;
  std::vector<std::string> LogFilePaths;
  std::string EvonName;
  // Absent when the file has no "env" or an empty one; "env: {}" is a map.
  std::optional<EnvMap> Env;
};

// The one file name that --mkconfig writes and --config reads.
inline constexpr std::string_view defaultSpecFileName = "lumo.yaml";

// The spec written for a new user: 21 lines, each ended by a line break,
// starting with an empty one.
extern const std::string_view defaultSpec;

// The largest spec file that is read; a spec is a few hundred bytes, and
// this keeps a runaway file from being parsed at all.
inline constexpr std::size_t maxSpecSize = 1 << 20;

// Fills a buildArgs from the content of a spec file. Fails, naming the
// line, on a syntax error, on a value that does not fit its field, on a
// key given twice, on text that is not UTF-8 or holds control characters,
// on nesting or alias expansion beyond any real spec, and on content
// larger than maxSpecSize.
Result<buildArgs> readSpec(std::string_view content);

}  // namespace klumo::releasespec
