#include "check/shown_text.h"

#include <array>
#include <cstdint>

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

// What one byte is to the showing of a text: a byte shown as it is, a
// blank or a NUL shown by its mark, or the start of any other character.
enum class ByteKind : std::uint8_t { Plain, Blank, Nul, Other };
using ByteKinds = std::array<ByteKind, 256>;

// The kind of every byte. In a name, blanks and NULs are shown by marks,
// and a backslash (and, with ASCII marks, "_") is escaped; in a path or a
// message, blanks and backslashes are plain.
constexpr ByteKinds KindsOf(bool name, bool utf8) {
  ByteKinds kinds{};
  for (int byte = 0; byte < 256; ++byte) {
    ByteKind kind = ByteKind::Other;
    if (!name) {
      if (byte >= 0x20 && byte < 0x7F) kind = ByteKind::Plain;
    } else if (byte == ' ') {
      kind = ByteKind::Blank;
    } else if (byte == 0) {
      kind = ByteKind::Nul;
    } else if (byte > 0x20 && byte < 0x7F && byte != '\\' &&
               (utf8 || byte != '_')) {
      kind = ByteKind::Plain;
    }
    kinds[static_cast<std::size_t>(byte)] = kind;
  }
  return kinds;
}

constexpr ByteKinds kTextKinds = KindsOf(false, false);
constexpr ByteKinds kAsciiNameKinds = KindsOf(true, false);
constexpr ByteKinds kUtf8NameKinds = KindsOf(true, true);

// How a text is shown: the kinds of its bytes and, for a name, the marks.
struct Showing {
  const ByteKinds& kinds;
  std::string_view blank;  // empty for a text without marks
  std::string_view nul;
};

// Appends text, shown: plain bytes as they are, blanks and NULs as their
// marks; any other character as \xNN when it is a stray byte, a control,
// a backslash or a character that reads as a mark, else as it is.
void AppendShown(std::string& shown, std::string_view text,
                 const Showing& showing) {
  // Most names are plain bytes and blanks: such a name is shown on the
  // stack and appended at once, which takes half the time of a large
  // map's report.
  constexpr std::size_t kShort = 64;
  constexpr std::size_t kLongestMark = 3;
  if (text.size() <= kShort && showing.blank.size() <= kLongestMark) {
    std::array<char, kShort * kLongestMark> built{};
    std::size_t used = 0;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
      const char c = text[at];
      const ByteKind kind = showing.kinds[static_cast<unsigned char>(c)];
      if (kind == ByteKind::Plain) {
        built[used++] = c;
      } else if (kind == ByteKind::Blank) {
        for (const char mark : showing.blank) built[used++] = mark;
      } else {
        break;
      }
    }
    if (at == text.size()) {
      shown.append(built.data(), used);
      return;
    }
  }
  std::size_t plainFrom = 0;  // the plain bytes not yet appended
  for (std::size_t at = 0; at < text.size();) {
    const ByteKind kind = showing.kinds[static_cast<unsigned char>(text[at])];
    if (kind == ByteKind::Plain) {
      ++at;
      continue;
    }
    shown.append(text.substr(plainFrom, at - plainFrom));
    if (kind == ByteKind::Blank) {
      shown.append(showing.blank);
      ++at;
    } else if (kind == ByteKind::Nul) {
      shown.append(showing.nul);
      ++at;
    } else {
      const std::size_t length = Utf8SequenceLength(text, at);
      const std::string_view character =
          text.substr(at, length == 0 ? 1 : length);
      at += character.size();
      const bool readsAsMark =
          !showing.blank.empty() &&
          (character == "\\" || character == showing.blank ||
           character == showing.nul);
      if (length == 0 || IsControlCharacter(character) || readsAsMark) {
        AppendEscaped(shown, character);
      } else {
        shown.append(character);
      }
    }
    plainFrom = at;
  }
  shown.append(text.substr(plainFrom));
}

}  // namespace

void AppendShownName(std::string& shown, std::string_view name, Marks marks) {
  if (marks == Marks::Utf8) {
    AppendShown(shown, name, Showing{kUtf8NameKinds, kUtf8Blank, kUtf8Nul});
  } else {
    AppendShown(shown, name, Showing{kAsciiNameKinds, kAsciiBlank, kAsciiNul});
  }
}

std::string ShownName(std::string_view name, Marks marks) {
  std::string shown;
  shown.reserve(name.size());
  AppendShownName(shown, name, marks);
  return shown;
}

std::string QuotedName(std::string_view name, Marks marks) {
  std::string quoted = "\"";
  AppendShownName(quoted, name, marks);
  quoted += '"';
  return quoted;
}

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendShown(shown, text, Showing{kTextKinds, {}, {}});
  return shown;
}

std::string MarksLegend(Marks marks) {
  const bool utf8 = marks == Marks::Utf8;
  return "blanks shown as " + std::string(utf8 ? kUtf8Blank : kAsciiBlank) +
         ", NULs as " + std::string(utf8 ? kUtf8Nul : kAsciiNul);
}

}  // namespace namemend
