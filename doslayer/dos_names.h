// The rules of DOS file names, as pure functions: which host names DOS can
// see, how a search pattern matches a name, and ASCII letter case. Nothing
// here depends on the locale.
#ifndef NAMEMEND_DOSLAYER_DOS_NAMES_H_
#define NAMEMEND_DOSLAYER_DOS_NAMES_H_

#include <array>
#include <cstddef>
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
// " * + , / : ; < = > ? [ \ ] |. Bytes 80h-FFh are valid characters.
bool IsValidDosName(std::string_view name);

// True when the path component names one of the devices that Windows
// keeps in every directory: CON, PRN, AUX, NUL, COM1-COM9 or LPT1-LPT9
// (also with a superscript 1, 2 or 3 in UTF-8), in any letter case, with
// or without an extension, blanks before the extension or a colon after the
// name. Such a name never reaches a file, so a host refuses it before any
// call.
bool IsDosDeviceName(std::string_view component);

// A search pattern read once, to be matched against many names. Name and
// extension are compared field by field: "?" matches any one character or
// the end of its field, "*" matches the rest of its field (what follows it
// in that field is ignored), characters past a field's width are ignored,
// and letters compare without regard to case. "*" alone therefore matches
// only names without an extension; "*.*" matches every name.
class DosPattern {
 public:
  explicit DosPattern(std::string_view pattern);

  // True when the name matches the pattern.
  bool Matches(std::string_view name) const;

 private:
  static constexpr std::size_t kBaseWidth = 8;
  static constexpr std::size_t kExtensionWidth = 3;
  std::array<char, kBaseWidth + kExtensionWidth> fields_{};
  bool anyBase_ = false;       // every name field matches
  bool anyExtension_ = false;  // every extension matches
};

// True when the DOS name matches the pattern by the rules of DosPattern.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_DOS_NAMES_H_
