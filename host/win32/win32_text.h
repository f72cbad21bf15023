// Names between the program and Windows: bytes in UTF-8 inside the program,
// UTF-16 for the wide calls. A name that is not valid UTF-8 (or UTF-16 that
// is not valid, such as a lone surrogate) converts to nothing.
#ifndef NAMEMEND_HOST_WIN32_WIN32_TEXT_H_
#define NAMEMEND_HOST_WIN32_WIN32_TEXT_H_

#include <string>
#include <string_view>

namespace namemend {

// False, and out unchanged, when text is not valid UTF-8 (overlong forms,
// surrogates and values past U+10FFFF included).
bool WideFromUtf8(std::string_view text, std::wstring& out);

// False, and out unchanged, when text is not valid UTF-16.
bool Utf8FromWide(std::wstring_view text, std::string& out);

// The same, with U+FFFD for what does not convert: for text that is shown
// or passed on, never for a name to look up.
std::string Utf8FromWideReplacing(std::wstring_view text);

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_TEXT_H_
