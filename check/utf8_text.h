// Telling UTF-8 text from other bytes, for output that must be valid UTF-8.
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

// The bytes that lower- or upper-case hex digits give; false for an odd
// count or a byte that is not a hex digit.
bool FromHex(std::string_view hex, std::string& bytes);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_UTF8_TEXT_H_
