#include "check/shown_text.h"

#include "core/utf8_character.h"

namespace namemend {
namespace {

constexpr std::string_view kUtf8Blank = "\xC2\xB7";
constexpr std::string_view kUtf8Nul = "\xE2\x90\x80";
constexpr std::string_view kAsciiBlank = "_";
constexpr std::string_view kAsciiNul = "\\0";

void AppendEscaped(std::string& shown, std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    shown += "\\x";
    shown.push_back(kDigits[byte >> 4]);
    shown.push_back(kDigits[byte & 0x0F]);
  }
}

// text shown a character at a time: a stray byte and a control as \xNN,
// unless mark gives the character a form of its own (empty: none).
template <typename MarkOf>
std::string Shown(std::string_view text, const MarkOf& mark) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    const std::string_view character =
        text.substr(at, length == 0 ? 1 : length);
    at += character.size();
    if (length == 0) {
      AppendEscaped(shown, character);
    } else if (const std::string_view marked = mark(character);
               !marked.empty()) {
      shown.append(marked);
    } else if (IsControlCharacter(character)) {
      AppendEscaped(shown, character);
    } else {
      shown.append(character);
    }
  }
  return shown;
}

}  // namespace

std::string ShownName(std::string_view name, Marks marks) {
  const bool utf8 = marks == Marks::kUtf8;
  const std::string_view blank = utf8 ? kUtf8Blank : kAsciiBlank;
  const std::string_view nul = utf8 ? kUtf8Nul : kAsciiNul;
  std::string escaped;
  return Shown(name, [&](std::string_view character) -> std::string_view {
    if (character == " ") return blank;
    if (character == std::string_view("\0", 1)) return nul;
    if (character == "\\" || character == blank || character == nul) {
      escaped.clear();
      AppendEscaped(escaped, character);
      return escaped;
    }
    return {};
  });
}

std::string ShownText(std::string_view text) {
  return Shown(text, [](std::string_view) { return std::string_view(); });
}

std::string MarksLegend(Marks marks) {
  const bool utf8 = marks == Marks::kUtf8;
  return "blanks shown as " + std::string(utf8 ? kUtf8Blank : kAsciiBlank) +
         ", NULs as " + std::string(utf8 ? kUtf8Nul : kAsciiNul);
}

}  // namespace namemend
