// The name field, the first 36 bytes of a message file: how a replacement
// name is written into it, and how the name it holds is read to be
// compared with match names. The run, the name map and namemend-check
// all go by these rules and by no copy of them.
#ifndef NAMEMEND_NAMEMAP_NAME_FIELD_H_
#define NAMEMEND_NAMEMAP_NAME_FIELD_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace namemend {

// The length of a message's name field.
inline constexpr std::size_t kNameFieldSize = 36;

// Returns text without the blanks at its start and end. A blank is the
// byte 20h only: tabs, NULs and all other bytes stay.
std::string_view TrimBlanks(std::string_view text);

// The name a field holds, as it is compared with match names (byte for
// byte): the field without the blanks at its ends, cut at its first NUL.
// A field read short gives the name it would give if blanks filled it to
// 36 bytes.
std::string_view ComparedName(std::string_view field);

// Sets field to the 36 bytes that replacementName is written as: its first
// 36 bytes, then NUL bytes up to 36.
void FillNameField(std::string_view replacementName, std::string& field);

// True when field is the 36 bytes FillNameField writes for
// replacementName.
bool IsFilledNameField(std::string_view field,
                       std::string_view replacementName);

}  // namespace namemend

#endif  // NAMEMEND_NAMEMAP_NAME_FIELD_H_
