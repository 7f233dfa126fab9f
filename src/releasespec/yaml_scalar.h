// How a plain YAML scalar resolves (YAML 1.1 rules, which is what lumo.yaml
// files have always been read with), so that the spec reader can tell an
// unsigned number from text, a fraction, a negative or a truth value, and
// can name the kind in its error messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace klumo::releasespec {

// The short tag of a scalar: "!!null", "!!bool", "!!int", "!!float" or
// "!!str". `tag` is the node's tag as YamlNode holds it: "?" for a plain
// scalar, "!" for a quoted one, or an explicit tag.
std::string scalarShortTag(std::string_view tag, std::string_view value);

// The value of an integer scalar written in one of the YAML 1.1 forms
// (decimal, 0x hex, 0o or leading-0 octal, 0b binary, '_' separators, a
// sign) when it is non-negative and fits in 64 bits; nothing otherwise.
std::optional<uint64_t> parseUnsignedScalar(std::string_view value);

}  // namespace klumo::releasespec
