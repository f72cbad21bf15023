// The rules of DOS file names, as pure functions: which host names DOS can
// see, how a search pattern matches a name, and ASCII letter case. Nothing
// here depends on the locale.
#ifndef NAMEMEND_DOSLAYER_DOS_NAMES_H_
#define NAMEMEND_DOSLAYER_DOS_NAMES_H_

#include <string_view>

namespace namemend {

// The capital of an ASCII letter a to z; every other byte unchanged.
constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b have the same length and the same bytes, ASCII letters
// compared without regard to case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when name is a valid DOS name: one to eight characters, optionally a
// dot and one to three more, no second dot, and none of the bytes 00h-20h or
// " * + , / : ; < = > ? [ \ ] |.
bool IsValidDosName(std::string_view name);

// True when the DOS name matches the pattern by DOS's rules: name and
// extension are compared field by field, "?" matches any one character or
// the end of its field, "*" matches the rest of its field, and letters
// compare without regard to case.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_DOS_NAMES_H_
