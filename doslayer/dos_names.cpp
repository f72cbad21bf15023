#include "doslayer/dos_names.h"

#include <algorithm>
#include <array>

namespace namemend {
namespace {

// SpreadName writes by these widths into arrays sized by DosPattern's own constants of the same
// names, so the two pairs must agree.
constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionWidth = 3;

// The bytes no DOS name holds: 00h to 20h and " * + , / : ; < = > ? [ \ ] |.
constexpr std::array<bool, 256> kForbiddenBytes = [] {
  std::array<bool, 256> forbidden{};
  for (std::size_t c = 0; c <= 0x20; ++c) forbidden[c] = true;
  for (const char c : std::string_view("\"*+,/:;<=>?[\\]|")) {
    forbidden[static_cast<unsigned char>(c)] = true;
  }
  return forbidden;
}();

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
  if (name.empty() || name.size() > kBaseWidth + 1 + kExtensionWidth) {
    return false;
  }
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '.') {
      if (dot != std::string_view::npos) return false;  // a second dot
      dot = i;
    } else if (kForbiddenBytes[c]) {
      return false;
    }
  }
  const std::size_t base = dot == std::string_view::npos ? name.size() : dot;
  if (base == 0 || base > kBaseWidth) return false;
  if (dot == std::string_view::npos) return true;
  const std::size_t extension = name.size() - dot - 1;
  return extension != 0 && extension <= kExtensionWidth;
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
  const auto wild = [](const char* field, std::size_t width) {
    return std::all_of(field, field + width, [](char c) { return c == '?'; });
  };
  anyBase_ = wild(fields_.data(), kBaseWidth);
  anyExtension_ = wild(fields_.data() + kBaseWidth, kExtensionWidth);
}

namespace {

// True when field of a name, spread over its width as SpreadField spreads
// it, matches the pattern's field.
bool FieldMatches(const char* pattern, std::size_t width,
                  std::string_view field) {
  for (std::size_t i = 0; i < width; ++i) {
    if (i < field.size() && field[i] == '*') {
      // The rest of the name's field reads as "?", which only "?" matches.
      return std::all_of(pattern + i, pattern + width,
                         [](char c) { return c == '?'; });
    }
    const char c = i < field.size() ? AsciiUpper(field[i]) : ' ';
    if (pattern[i] != '?' && pattern[i] != c) return false;
  }
  return true;
}

}  // namespace

bool DosPattern::Matches(std::string_view name) const {
  const std::size_t dot = name.find('.');
  if (!anyBase_ &&
      !FieldMatches(fields_.data(), kBaseWidth, name.substr(0, dot))) {
    return false;
  }
  return anyExtension_ ||
         FieldMatches(fields_.data() + kBaseWidth, kExtensionWidth,
                      dot == std::string_view::npos ? std::string_view()
                                                    : name.substr(dot + 1));
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  return DosPattern(pattern).Matches(name);
}

}  // namespace namemend
