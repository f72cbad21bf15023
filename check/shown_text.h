// How the check shows a reader bytes that come from outside it (paths,
// names, map entries, save-file text, error text): every byte that could
// steer a terminal, and every byte of no well-formed UTF-8 character, is
// written as \xNN, so that no name can set a terminal's title or clear its
// screen. The classes are the ones the program's screen mode refuses (see
// core/utf8_character.h): C0 controls (ESC among them), DEL, C1 controls
// and their UTF-8 forms (C2 80 to C2 9F), and stray bytes.
#ifndef NAMEMEND_CHECK_SHOWN_TEXT_H_
#define NAMEMEND_CHECK_SHOWN_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace namemend {

// The marks that make blanks and NULs in a name visible: UTF-8 ones
// (U+00B7 for a blank, U+2400 for a NUL) for an output that takes UTF-8,
// ASCII ones ("_" and "\0") for any other.
enum class Marks : std::uint8_t { Ascii, Utf8 };

// A name or an entry as the report quotes it: the above, and blanks and
// NULs shown by the marks. A backslash, and a byte that would read as a
// mark ("_" with ASCII marks, the two marks' own characters with UTF-8
// ones), are written as \xNN too, so every shown name reads back to one
// set of bytes.
std::string ShownName(std::string_view name, Marks marks);
// The same, appended to shown.
void AppendShownName(std::string& shown, std::string_view name, Marks marks);
// The shown name between double quotes, as the report and the warnings
// quote a name.
std::string QuotedName(std::string_view name, Marks marks);

// A path or a message: blanks and backslashes stay as they are, and
// everything that could steer a terminal is written as \xNN.
std::string ShownText(std::string_view text);

// What the marks stand for, as the report's legend says it: "blanks shown
// as ..., NULs as ...".
std::string MarksLegend(Marks marks);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_SHOWN_TEXT_H_
