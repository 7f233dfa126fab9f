// Looking up members of a decoded JSON object the way the tool's files are
// read: an exact name first, otherwise the first member whose name matches
// without regard to case; members that are not texts fail the decoding.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"

namespace klumo::store {

// Parses a whole document (a file's content): one JSON value, nothing but
// white space after it. The error names the position, never the content.
Result<nlohmann::json> parseJsonDocument(const std::string& text);

// Sets *out to the text member `name` of obj when present (case-insensitive
// match); leaves *out unchanged when absent. Fails when the member holds
// something other than a text (JSON null counts as absent).
// `record` names the record in the message:
// "json: cannot unmarshal number 7 into field <record>.<name> of type string".
Error readTextMember(const nlohmann::json& obj, const std::string& record, const std::string& name,
                     std::string* out);

}  // namespace klumo::store
