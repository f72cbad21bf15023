// Telling UTF-8 text from other bytes, and bytes written as hex digits, for
// output that must be valid UTF-8 (the JSON report and the file of saved
// names).
#ifndef NAMEMEND_CHECK_UTF8_TEXT_H_
#define NAMEMEND_CHECK_UTF8_TEXT_H_

#include <string>
#include <string_view>

namespace namemend {

// True when every byte of text belongs to a well-formed UTF-8 character
// (as core/utf8_character.h delimits them).
bool IsValidUtf8(std::string_view text);

// The bytes as lower-case hex digits, two to a byte.
std::string Hex(std::string_view bytes);

// Sets bytes to what the hex digits (of either case) stand for. Returns
// false, leaving bytes as they were, for an odd count or a non-hex digit.
bool FromHex(std::string_view hex, std::string& bytes);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_UTF8_TEXT_H_
