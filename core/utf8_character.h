// The characters of UTF-8 text as a terminal would take them: where a
// well-formed character ends, and whether it is one that steers the
// terminal rather than draws. The console writer's screen mode and the
// check's escaping of outside bytes tell the same classes apart with these.
#ifndef NAMEMEND_CORE_UTF8_CHARACTER_H_
#define NAMEMEND_CORE_UTF8_CHARACTER_H_

#include <cstddef>
#include <string_view>

namespace namemend {

// The length of the well-formed UTF-8 character that starts at text[at]
// (at < text.size()): 1 to 4, or 0 when the bytes there begin none. The
// ranges of the second byte rule out overlong forms, surrogates and codes
// above U+10FFFF; a sequence cut short by the end of text begins none.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at = 0);

// True for a well-formed character (as Utf8SequenceLength delimits it)
// that is a control: a C0 control (00h-1Fh, ESC among them), DEL (7Fh) or
// a C1 control (U+0080-U+009F, the bytes C2 80 to C2 9F).
bool IsControlCharacter(std::string_view character);

}  // namespace namemend

#endif  // NAMEMEND_CORE_UTF8_CHARACTER_H_
