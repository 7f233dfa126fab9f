// The manual page lumod.8, written from lumod's own flag table and usage
// texts so that it says what `lumod --help` says.
#pragma once

#include <string>

namespace klumo::doc {

// The page in man(7) markup: what lumod is, each flag of the table with its
// text, the backup command, and where the packaged service keeps things.
std::string lumodManPage(const std::string& version);

}  // namespace klumo::doc
