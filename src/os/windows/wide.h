// Windows' own text, path and error forms, turned into the tool's: UTF-16 to
// and from UTF-8, paths for the file calls, and system error codes to the
// errno values PathError reads.
#pragma once

#include <string>
#include <string_view>

namespace klumo::os::windows {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// The absolute form of a path as the system resolves it ("C:\dir\f"), with
// "." and ".." taken out and every "/" made a backslash. A path in the
// verbatim form (\\?\C:\dir) is taken as it is, only its "/" made
// backslashes: in that form the system changes nothing, so a "/" would be
// read as part of a name.
std::wstring fullPath(std::string_view utf8);

// The path to hand to the file calls: fullPath, in the verbatim form when it
// is too long for the plain one (260 characters, 248 for a folder), so that
// no length limit applies, whatever the system's long-path setting.
std::wstring nativePath(std::string_view utf8);

// The errno value closest to a GetLastError() code (EIO when none is).
int errnoOf(unsigned long code);

}  // namespace klumo::os::windows
