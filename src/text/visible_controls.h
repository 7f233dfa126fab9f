// Text from outside (the controller, the Engine, files) shown on a terminal:
// its control characters are written in caret notation, so that the text
// cannot move the cursor, rewrite the screen, ring the bell or set the
// clipboard, nor reorder or hide part of a line. Written to a pipe it stays byte for byte as it
// came.
#pragma once

#include <string>
#include <string_view>

namespace klumo::text {

// True when `s` holds a character that visibleControls rewrites.
bool hasControls(std::string_view s);

// `s` with each control character but tab and line feed made visible: C0 and
// DEL in caret notation (ESC "^[", BEL "^G", CR "^M", DEL "^?"), a C1
// character as the ESC sequence it stands for (U+009B CSI "^[[", U+009D OSC
// "^[]"). A lone byte 0x80 to 0x9F, which some terminals read as C1, counts
// as one too. The characters that reorder or hide text without drawing
// anything (bidirectional controls U+202A-U+202E, U+2066-U+2069, the marks
// U+200E, U+200F, U+061C; zero-width U+200B-U+200D, U+2060, U+FEFF) are
// written as their code point, "<U+202E>". Everything else is kept as it is.
std::string visibleControls(std::string_view s);

}  // namespace klumo::text
