#include "check/map_review.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <optional>

#include "check/utf8_text.h"
#include "core/utf8_character.h"
#include "core/run_failure.h"
#include "messages/name_field_rewrite.h"
#include "namemap/config_reader.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

constexpr std::uint16_t kConfigHandle = 5;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A host that holds nothing but NAMEMEND.CFG, and hands out its bytes at
// most max_read at a time; served() tells how many it has handed out.
class ConfigBytesHost : public Host {
 public:
  ConfigBytesHost(std::string_view bytes, std::size_t max_read)
      : bytes_(bytes), max_read_(max_read) {}
  std::size_t served() const { return served_; }

  DosVersion GetVersion() override { return DosVersion{5, 0}; }
  bool GetBreakFlag() override { return false; }
  void SetBreakFlag(bool /*on*/) override {}
  DosReply GetDeviceInfo(std::uint16_t /*handle*/) override { return DosOk(); }
  void DirectConsoleOutput(std::uint8_t /*byte*/) override {}
  DosReply Open(const char* name, std::uint8_t /*mode*/) override {
    if (std::string_view(name) != kConfigFileName) {
      return DosFail(dos_error::kFileNotFound);
    }
    served_ = 0;
    return DosOk(kConfigHandle);
  }
  DosReply Create(const char* /*name*/, std::uint16_t /*attribute*/) override {
    return DosFail(dos_error::kAccessDenied);
  }
  DosReply CreateNew(const char* /*name*/,
                     std::uint16_t /*attribute*/) override {
    return DosFail(dos_error::kAccessDenied);
  }
  DosReply Close(std::uint16_t /*handle*/) override { return DosOk(); }
  DosReply Read(std::uint16_t /*handle*/, void* buffer,
                std::uint16_t count) override {
    const std::size_t n =
        std::min({bytes_.size() - served_, max_read_, std::size_t{count}});
    if (n > 0) std::memcpy(buffer, bytes_.data() + served_, n);
    served_ += n;
    return DosOk(static_cast<std::uint32_t>(n));
  }
  DosReply Write(std::uint16_t /*handle*/, const void* /*buffer*/,
                 std::uint16_t count) override {
    return DosOk(count);
  }
  DosReply Seek(std::uint16_t /*handle*/, SeekMethod /*method*/,
                std::int32_t /*distance*/) override {
    return DosFail(dos_error::kAccessDenied);
  }
  DosReply LockRegion(std::uint16_t /*handle*/, bool /*lock*/,
                      std::uint32_t /*offset*/,
                      std::uint32_t /*length*/) override {
    return DosOk();
  }
  std::uint8_t* GetTransferArea() override { return area_.data(); }
  void SetTransferArea(std::uint8_t* /*area*/) override {}
  DosReply FindFirst(const char* /*pattern*/,
                     std::uint16_t /*attributes*/) override {
    return DosFail(dos_error::kPathNotFound);
  }
  DosReply FindNext() override { return DosFail(dos_error::kNoMoreFiles); }
  void CompleteFindData(std::uint8_t* /*block*/) override {}
  std::string CommandTail() override { return ""; }
  int ConsoleWidth() override { return 80; }
  std::size_t PathLimit() override { return 4095; }

 private:
  std::string_view bytes_;
  std::size_t max_read_;
  std::size_t served_ = 0;
  std::array<std::uint8_t, 128> area_{};
};

// One entry text with where it lies: from its first byte to the byte
// after its separator.
struct TextSpan {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Reading {
  std::vector<TextSpan> texts;
  bool failed = false;        // the reader raised the trouble ending
  std::size_t failed_at = 0;  // where the text it failed in starts
};

// The entry texts as the configuration reader gives them, reading
// max_read bytes at a time. With 1 byte a read, the next byte the reader
// takes after it has looked for the end is always the last one served.
Reading ReadTexts(std::string_view config, std::size_t max_read) {
  ConfigBytesHost host(config, max_read);
  ConfigReader reader(host);
  Reading reading;
  try {
    reader.Open();
    while (!reader.EndOfConfig()) {
      TextSpan span;
      span.start = host.served() - 1;
      while (span.start < config.size() && config[span.start] == ' ') {
        ++span.start;
      }
      reading.failed_at = span.start;
      span.text = reader.ReadEntryText();
      const bool end = reader.EndOfConfig();
      span.end = end ? host.served() : host.served() - 1;
      reading.texts.push_back(std::move(span));
      if (end) break;
    }
  } catch (const RunFailure&) {
    reading.failed = true;
  } catch (const std::bad_alloc&) {
    reading.failed = true;
  }
  return reading;
}

bool LooksLikeComment(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  return text.starts_with('#') || text.starts_with(';') ||
         text.starts_with("//");
}

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted += Visible(text);
  quoted += '"';
  return quoted;
}

void Warn(MapReview& review, std::string code, std::string message, int line,
          bool stops_run = false) {
  review.warnings.push_back(
      CheckWarning{std::move(code), std::move(message), line, "", stops_run});
}

// The entry's last line: that of its last byte before the separator.
int LastLineOf(std::string_view config, const TextSpan& span) {
  std::size_t last = std::min(span.end, config.size());
  while (last > span.start && std::string_view("\r\n, ").find(
                                  config[last - 1]) != std::string_view::npos) {
    --last;
  }
  return LineOf(config, last > span.start ? last - 1 : span.start);
}

void WarnAboutLineEnds(std::string_view config, MapReview& review) {
  bool merged = false;
  for (const ReviewedEntry& entry : review.entries) {
    if (!entry.merges_lines) continue;
    merged = true;
    Warn(review, "lf-merge",
         "lines " + std::to_string(entry.line) + " to " +
             std::to_string(entry.last_line) +
             " end in a bare LF, which ends no entry: they read as the one "
             "entry " +
             Quoted(entry.text) + " (line ends must be CR LF)",
         entry.line);
  }
  for (std::size_t i = 0; i < config.size() && !merged; ++i) {
    if (config[i] == '\n' && (i == 0 || config[i - 1] != '\r')) {
      Warn(review, "lf-line-end",
           "line " + std::to_string(LineOf(config, i)) +
               " ends in a bare LF, which namemend drops (line ends must be "
               "CR LF)",
           LineOf(config, i));
      break;
    }
  }
}

void WarnAboutEntry(const ReviewedEntry& entry, MapReview& review,
                    std::map<std::string, int>& match_lines) {
  const int line = entry.line;
  const std::string where = " on line " + std::to_string(line);
  if (LooksLikeComment(entry.text)) {
    Warn(review, "comment-like",
         "line " + std::to_string(line) + " looks like a comment, but " +
             "NAMEMEND.CFG has none: it is read as an entry",
         line);
  }
  const std::string_view replacement = ReplacementName(entry);
  if (replacement.size() > kNameFieldSize) {
    Warn(review, "long-replacement",
         "the replacement" + where + " is " +
             std::to_string(replacement.size()) +
             " bytes long: namemend writes its first 36, " +
             Quoted(replacement.substr(0, kNameFieldSize)),
         line);
    if (IsContinuationByte(replacement[kNameFieldSize])) {
      Warn(review, "replacement-cut-splits-character",
           "the cut of the replacement" + where +
               " at 36 bytes splits a UTF-8 character",
           line);
    }
  }
  if (entry.match.size() > kNameFieldSize) {
    Warn(review, "long-match",
         "the match name" + where + " is " +
             std::to_string(entry.match.size()) +
             " bytes long and never matches (a name field holds 36)",
         line);
  }
  if (entry.match.empty()) {
    Warn(review, "empty-match",
         "the match name" + where +
             " is empty: it matches every message whose name field is blank",
         line);
  }
  if (ComparedName(
          std::string_view(entry.replacement).substr(0, kNameFieldSize)) ==
      entry.match) {
    Warn(review, "self-map",
         "the entry" + where + " maps " + Quoted(entry.match) + " to itself",
         line);
  }
  const auto [first, inserted] = match_lines.emplace(entry.match, line);
  if (!inserted) {
    Warn(review, "duplicate-match",
         "the match name " + Quoted(entry.match) + where +
             " was given on line " + std::to_string(first->second) +
             " too: each entry writes in turn, the last one stays",
         line);
  }
}

}  // namespace

int LineOf(std::string_view text, std::size_t offset) {
  int line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' ||
        (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

std::string Visible(std::string_view text, bool show_blanks) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8SequenceLength(text, at);
    if (byte == ' ' && show_blanks) {
      shown += "\xC2\xB7";
    } else if (byte == ' ') {
      shown.push_back(' ');
    } else if (byte == 0) {
      shown += "\xE2\x90\x80";
    } else if (byte < 0x20 || byte == 0x7F || length == 0 ||
               (byte == '\\' && show_blanks)) {
      static constexpr char kDigits[] = "0123456789abcdef";
      shown += "\\x";
      shown.push_back(kDigits[byte >> 4]);
      shown.push_back(kDigits[byte & 0x0F]);
    } else {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    ++at;
  }
  return shown;
}

std::string_view ReplacementName(const ReviewedEntry& entry) {
  std::string_view name(entry.replacement);
  while (!name.empty() && name.back() == '\0') name.remove_suffix(1);
  return name;
}

MapReview ReviewMap(std::string_view config) {
  MapReview review;
  const std::size_t ctrl_z = config.find('\x1A');
  const std::string_view content =
      ctrl_z == std::string_view::npos ? config : config.substr(0, ctrl_z);
  const Reading blocks = ReadTexts(config, kConfigBlockSize);
  Reading placed = ReadTexts(config, 1);
  // The texts as read in whole blocks are the ones the run loads; the
  // places come from the byte-at-a-time reading when it read the same.
  const bool same =
      placed.failed == blocks.failed &&
      placed.texts.size() == blocks.texts.size() &&
      std::equal(placed.texts.begin(), placed.texts.end(), blocks.texts.begin(),
                 [](const TextSpan& a, const TextSpan& b) {
                   return a.text == b.text;
                 });
  const std::size_t failed_at =
      same ? placed.failed_at
           : (content.ends_with(' ') ? content.size() : std::size_t{0});
  if (!same) placed = blocks;

  if (config.starts_with(kByteOrderMark)) {
    const bool kept = !blocks.texts.empty() &&
                      blocks.texts.front().text.starts_with(kByteOrderMark);
    Warn(review, "byte-order-mark",
         kept ? "NAMEMEND.CFG starts with a UTF-8 byte order mark (EF BB BF), "
                "which namemend reads as part of the first entry"
              : "NAMEMEND.CFG starts with a UTF-8 byte order mark (EF BB BF), "
                "which namemend skips",
         1);
  }

  for (const TextSpan& span : placed.texts) {
    const int line = same ? LineOf(config, span.start) : 0;
    const std::size_t equals = span.text.find('=');
    if (equals == std::string::npos) {
      review.rejected = true;
      const bool blank =
          span.text.find_first_not_of(" \t") == std::string::npos;
      const bool at_line_end =
          span.start < config.size() &&
          (config[span.start] == '\r' || config[span.start] == '\n');
      const std::string where = " (line " + std::to_string(line) + ")";
      if (blank && at_line_end) {
        Warn(review, "empty-line",
             "an empty or blank line" + where +
                 " holds no \"=\": namemend rejects the whole map",
             line, true);
      } else if (blank) {
        Warn(review, "empty-entry",
             "an empty entry" + where +
                 " (two commas in a row, or a comma before a line end) "
                 "holds no \"=\": namemend rejects the whole map",
             line, true);
      } else {
        Warn(review, "no-equals",
             "the entry " + Quoted(span.text) + where +
                 " holds no \"=\": namemend rejects the whole map",
             line, true);
      }
      if (LooksLikeComment(span.text)) {
        Warn(review, "comment-like",
             "line " + std::to_string(line) + " looks like a comment, but " +
                 "NAMEMEND.CFG has none: it is read as an entry",
             line);
      }
      break;
    }
    ReviewedEntry entry;
    entry.line = line;
    entry.last_line = same ? LastLineOf(content, span) : 0;
    for (std::size_t i = span.start; same && i < span.end && i < config.size();
         ++i) {
      if (config[i] == '\n' && (i == 0 || config[i - 1] != '\r')) {
        entry.merges_lines = entry.last_line > entry.line;
      }
    }
    entry.text = span.text;
    const std::string_view whole(span.text);
    entry.replacement = TrimBlanks(whole.substr(0, equals));
    if (entry.replacement.size() < kNameFieldSize) {
      entry.replacement.resize(kNameFieldSize, '\0');
    }
    entry.match = TrimBlanks(whole.substr(equals + 1));
    review.entries.push_back(std::move(entry));
  }

  if (!review.rejected && blocks.failed) {
    review.trouble = true;
    const std::size_t at = std::min(failed_at, content.size());
    const int line = LineOf(config, at);
    if (content.substr(at).find_first_not_of(' ') == std::string_view::npos) {
      Warn(review, "trailing-blanks",
           "blanks after the last line end (line " + std::to_string(line) +
               ") end the run with \"Trouble with NAMEMEND.CFG\"",
           line, true);
    } else {
      Warn(review, "entry-too-long",
           "the entry on line " + std::to_string(line) +
               " is longer than 32767 bytes: the run ends with \"Trouble "
               "with NAMEMEND.CFG\"",
           line, true);
    }
  }

  std::map<std::string, int> match_lines;
  for (const ReviewedEntry& entry : review.entries) {
    WarnAboutEntry(entry, review, match_lines);
  }
  WarnAboutLineEnds(content, review);
  std::stable_sort(review.warnings.begin(), review.warnings.end(),
                   [](const CheckWarning& a, const CheckWarning& b) {
                     return a.line < b.line;
                   });
  return review;
}

}  // namespace namemend
