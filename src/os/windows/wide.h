// Windows' own text and error forms, turned into the tool's: UTF-16 to and
// from UTF-8, and system error codes to the errno values PathError reads.
#pragma once

#include <string>
#include <string_view>

namespace klumo::os::windows {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The errno value closest to a GetLastError() code (EIO when none is).
int errnoOf(unsigned long code);

}  // namespace klumo::os::windows
