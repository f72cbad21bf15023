/*
 * Checks host names against the 8.3 rules and matches them with search patterns. For matching,
 * pattern and name both go through SpreadName into 11-byte arrays, so Matches compares position by
 * position and needs no wildcard logic beyond a test for "?". The validity and device checks work
 * on the text itself.
 */
#include "doslayer/dos_names.h"

namespace namemend {
namespace {

// SpreadName writes by these widths into arrays sized by DosPattern's own constants of the same
// names, so the two pairs must agree.
constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionWidth = 3;

// The parameter is unsigned because a signed char would put bytes 80h-FFh below 20h and refuse
// them. The dot is not listed, as IsValidDosName checks its place.
bool IsForbiddenByte(unsigned char c) {
  if (c <= 0x20) return true;
  switch (c) {
    case '"':
    case '*':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case '\\':
    case ']':
    case '|':
      return true;
    default:
      return false;
  }
}

// Spreads one field of a name or pattern over its blank-filled width, in
// capitals: "*" fills the rest of the field with "?", characters past the
// width are dropped.
void SpreadField(std::string_view field, char* out, std::size_t width) {
  std::size_t i = 0;
  for (; i < width && i < field.size(); ++i) {
    if (field[i] == '*') {
      for (; i < width; ++i) out[i] = '?';
      return;
    }
    out[i] = AsciiUpper(field[i]);
  }
  for (; i < width; ++i) out[i] = ' ';
}

// Spreads name and extension of text over out, which holds 8 + 3 bytes.
void SpreadName(std::string_view text, char* out) {
  const std::size_t dot = text.find('.');
  const std::string_view base = text.substr(0, dot);
  // Without the npos test, dot + 1 would wrap to 0 and a name with no dot would become its own
  // extension.
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  SpreadField(base, out, kBaseWidth);
  SpreadField(extension, out + kBaseWidth, kExtensionWidth);
}

}  // namespace

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

bool IsValidDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > kBaseWidth) return false;
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || extension.size() > kExtensionWidth) return false;
    if (extension.find('.') != std::string_view::npos) return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dot) continue;
    if (IsForbiddenByte(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

bool IsDosDeviceName(std::string_view component) {
  std::string_view base = component.substr(0, component.find_first_of(".:"));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (EqualsIgnoringAsciiCase(base, device)) return true;
  }
  // The length test also keeps substr(3) from throwing on a shorter base.
  if (base.size() < 4) return false;
  const std::string_view stem = base.substr(0, 3);
  if (!EqualsIgnoringAsciiCase(stem, "COM") &&
      !EqualsIgnoringAsciiCase(stem, "LPT")) {
    return false;
  }
  const std::string_view number = base.substr(3);
  if (number.size() == 1) return number[0] >= '1' && number[0] <= '9';
  // U+00B9, U+00B2 and U+00B3: the superscript digits Windows also takes.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

DosPattern::DosPattern(std::string_view pattern) {
  SpreadName(pattern, fields_.data());
}

bool DosPattern::Matches(std::string_view name) const {
  std::array<char, kBaseWidth + kExtensionWidth> spread{};
  SpreadName(name, spread.data());
  // The blank fill settles the lengths: "A" matches "A?" because "?" takes the blank, while "AB"
  // fails "?" because its B meets a blank in the pattern.
  for (std::size_t i = 0; i < spread.size(); ++i) {
    if (fields_[i] != '?' && fields_[i] != spread[i]) return false;
  }
  return true;
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  return DosPattern(pattern).Matches(name);
}

}  // namespace namemend
