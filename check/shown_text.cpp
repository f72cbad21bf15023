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

// Appends text, shown: runs of bytes that plain() passes go as they are;
// any other character goes as mark gives it a form of its own, else as
// \xNN when it is a stray byte or a control, else as it is.
template <typename Plain, typename MarkOf>
void AppendShown(std::string& shown, std::string_view text, const Plain& plain,
                 const MarkOf& mark) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t run = at;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) {
      ++run;
    }
    shown.append(text.substr(at, run - at));
    at = run;
    if (at == text.size()) break;
    const std::size_t length = Utf8SequenceLength(text, at);
    const std::string_view character =
        text.substr(at, length == 0 ? 1 : length);
    at += character.size();
    const std::string_view marked =
        length == 0 ? std::string_view() : mark(character);
    if (!marked.empty()) {
      shown.append(marked);
    } else if (length == 0 || IsControlCharacter(character)) {
      AppendEscaped(shown, character);
    } else {
      shown.append(character);
    }
  }
}

}  // namespace

void AppendShownName(std::string& shown, std::string_view name, Marks marks) {
  const bool utf8 = marks == Marks::Utf8;
  const std::string_view blank = utf8 ? kUtf8Blank : kAsciiBlank;
  const std::string_view nul = utf8 ? kUtf8Nul : kAsciiNul;
  std::string escaped;
  AppendShown(
      shown, name,
      [utf8](unsigned char byte) {
        return byte > 0x20 && byte < 0x7F && byte != '\\' &&
               (utf8 || byte != '_');
      },
      [&](std::string_view character) -> std::string_view {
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

std::string ShownName(std::string_view name, Marks marks) {
  std::string shown;
  shown.reserve(name.size());
  AppendShownName(shown, name, marks);
  return shown;
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendShown(
      shown, text,
      [](unsigned char byte) { return byte >= 0x20 && byte < 0x7F; },
      [](std::string_view) { return std::string_view(); });
  return shown;
}

std::string MarksLegend(Marks marks) {
  const bool utf8 = marks == Marks::Utf8;
  return "blanks shown as " + std::string(utf8 ? kUtf8Blank : kAsciiBlank) +
         ", NULs as " + std::string(utf8 ? kUtf8Nul : kAsciiNul);
}

}  // namespace namemend
