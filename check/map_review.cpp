#include "check/map_review.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "check/near_miss.h"
#include "core/run_failure.h"
#include "namemap/config_reader.h"
#include "namemap/name_field.h"
#include "namemap/name_map_loader.h"

namespace namemend {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// True for the bytes an entry ends in before its last byte that counts.
bool IsSeparatorOrBlank(char c) {
  return c == '\r' || c == '\n' || c == ',' || c == ' ';
}

bool IsBareLineFeed(std::string_view text, std::size_t i) {
  return text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
}

// Leading blanks and tabs do not hide a comment sign, and a text of nothing else is no comment.
bool LooksLikeComment(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  return text.starts_with('#') || text.starts_with(';') ||
         text.starts_with("//");
}

bool IsContinuationByte(char c) {
  // UTF-8 continuation bytes have 10 as their top two bits: A9 masked with C0 gives 80, while the
  // lead byte C3 gives C0.
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The review as it goes: the bytes before any Ctrl-Z and what has been
// found in them.
class Reviewer {
 public:
  Reviewer(std::string_view config, std::string_view configName)
      : config_(config),
        content_(config.substr(0, config.find('\x1A'))),
        configName_(configName) {}

  MapReview Review();

 private:
  void Warn(WarningCode code, WarningFacts facts) {
    Raise(review_.warnings, code, std::move(facts));
  }
  static WarningFacts OnLine(int line) {
    WarningFacts facts;
    facts.line = line;
    return facts;
  }
  // An entry text the reader gave, where it was found, and its names
  // (views into text); the names are none for a text without "=".
  struct ReadEntry {
    std::string text;
    EntryPlace place;
    std::optional<MapEntry> names;
  };
  // Reviews one entry the reader gave.
  void ReviewEntry(const ReadEntry& read);
  // Warns about an entry text without "=", which rejects the map.
  void WarnAboutRejected(std::string_view text, const EntryPlace& place);
  void WarnAboutEntry(const ReviewedEntry& entry, std::string_view text);
  void WarnAboutTrouble(const EntryPlace& failed);
  // Warns that entry has the match name of the entry at first.
  void WarnAboutDuplicate(const ReviewedEntry& entry, std::uint32_t first);
  void WarnAboutBareLineFeed();

  std::string_view config_;
  std::string_view content_;
  std::string_view configName_;
  MapReview review_;
  // Told after the other warnings, which keeps their order on a line.
  std::vector<CheckWarning> duplicates_;
  bool merged_ = false;  // an entry merges lines
  std::string field_;    // the field a replacement is written as
};

MapReview Reviewer::Review() {
  // Room for the entries of a map of names of usual length at once: a
  // large map's entries are not copied again and again as they grow.
  constexpr std::size_t kUsualEntryBytes = 32;
  review_.entries.reserve(config_.size() / kUsualEntryBytes);
  review_.names.Reserve(config_.size() / kUsualEntryBytes);
  if (config_.starts_with(kByteOrderMark)) {
    Warn(WarningCode::ByteOrderMark, OnLine(1));
  }
  // Entries are reviewed kAhead behind the reader, and the map is told
  // each match name as it is read: at 300,000 entries the map's index is
  // far larger than the processor's caches, and waiting on its memory for
  // every entry took half the review's time.
  constexpr std::size_t kAhead = 16;
  std::array<ReadEntry, kAhead> ahead;
  std::size_t read = 0;
  std::size_t reviewed = 0;
  ConfigReader reader(config_);
  std::optional<EntryPlace> failed;  // where the reading ended in trouble
  const auto reviewNext = [&] {
    const ReadEntry& next = ahead[reviewed % kAhead];
    try {
      ReviewEntry(next);
      ++reviewed;
      return;
    } catch (const RunFailure&) {
    } catch (const std::bad_alloc&) {
    }
    failed = next.place;
    read = reviewed;  // the entries read after it are not loaded
  };
  try {
    reader.Open();
    while (!reader.EndOfConfig()) {
      if (read - reviewed == kAhead) reviewNext();
      if (failed) break;
      ReadEntry& entry = ahead[read % kAhead];
      entry.text.assign(reader.ReadEntryText());
      entry.place = reader.place();
      entry.names = EntryNames(entry.text);
      if (entry.names) review_.names.Expect(entry.names->matchName);
      ++read;
    }
  } catch (const RunFailure&) {
    failed = reader.place();
  } catch (const std::bad_alloc&) {
    failed = reader.place();
  }
  // The entries read before the reading ended are loaded all the same.
  while (reviewed < read) reviewNext();
  // Every mistake is told in one pass: blanks after the last line end
  // too, though an entry without "=" before them rejects the map first.
  if (failed) WarnAboutTrouble(*failed);
  review_.warnings.insert(review_.warnings.end(),
                          std::make_move_iterator(duplicates_.begin()),
                          std::make_move_iterator(duplicates_.end()));
  if (!merged_) WarnAboutBareLineFeed();
  const auto byLine = [](const CheckWarning& a, const CheckWarning& b) {
    return a.facts.line < b.facts.line;
  };
  if (!std::is_sorted(review_.warnings.begin(), review_.warnings.end(),
                      byLine)) {
    std::stable_sort(review_.warnings.begin(), review_.warnings.end(), byLine);
  }
  return std::move(review_);
}

void Reviewer::ReviewEntry(const ReadEntry& read) {
  const std::string_view text = read.text;
  const EntryPlace& place = read.place;
  const std::optional<MapEntry>& names = read.names;
  if (review_.rejected || !names) {
    if (!names) WarnAboutRejected(text, place);
    return;
  }
  ReviewedEntry entry;
  entry.line = place.line;
  // The last byte before the separator; its line is the end's less the
  // line ends after it.
  std::size_t last = std::min(place.end, content_.size());
  while (last > place.start && IsSeparatorOrBlank(config_[last - 1])) --last;
  entry.lastLine =
      last > place.start
          ? place.endLine + 1 -
                LineOf(config_.substr(last, place.end - last), place.end - last)
          : place.line;
  bool bareLineFeed = false;
  const std::string_view span =
      config_.substr(place.start, place.end - place.start);
  for (std::size_t i = span.find('\n');
       i != std::string_view::npos && !bareLineFeed;
       i = span.find('\n', i + 1)) {
    bareLineFeed = IsBareLineFeed(config_, place.start + i);
  }
  entry.mergesLines = bareLineFeed && entry.lastLine > entry.line;
  const std::span<const std::uint32_t> same =
      review_.names.Append(names->replacementName, names->matchName);
  entry.ViewNames(review_.names.entry(review_.names.entryCount() - 1));
  // The name written lies among the replacement's first 36 bytes: the
  // field's bytes after them are NULs, where the name ends.
  FillNameField(entry.replacement(), field_);
  const std::string_view written = ComparedName(field_);
  if (!written.empty()) {
    entry.writtenStart =
        static_cast<std::uint8_t>(written.data() - field_.data());
    entry.writtenSize = static_cast<std::uint8_t>(written.size());
  }
  entry.writtenWhole = IsFilledNameField(field_, written);
  entry.matchHash = NearMissHash(entry.match());
  entry.writtenHash = NearMissHash(written);
  WarnAboutEntry(entry, text);
  if (same.size() > 1) WarnAboutDuplicate(entry, same.front());
  review_.entries.push_back(entry);
}

void Reviewer::WarnAboutRejected(std::string_view text,
                                 const EntryPlace& place) {
  review_.rejected = true;
  const std::size_t start = place.start;
  const std::size_t end = place.end;
  const int line = place.line;
  const bool blank = text.find_first_not_of(" \t") == std::string::npos;
  const bool atLineEnd = start < config_.size() &&
                         (config_[start] == '\r' || config_[start] == '\n');
  if (blank && atLineEnd) {
    Warn(WarningCode::EmptyLine, OnLine(line));
  } else if (blank) {
    Warn(WarningCode::EmptyEntry, OnLine(line));
  } else {
    WarningFacts facts = OnLine(line);
    facts.name.assign(text);
    // An entry cut off at a comma, with the "=" after it on the line, is
    // a name that holds a comma: quoted, the entry keeps it.
    const std::size_t lineEnd =
        std::min(content_.find_first_of("\r\n", start), content_.size());
    if (end > start && end <= lineEnd && config_[end - 1] == ',' &&
        content_.substr(end, lineEnd - end).find('=') !=
            std::string_view::npos) {
      facts.flag = true;
      facts.other.assign(content_.substr(start, lineEnd - start));
    }
    Warn(WarningCode::NoEquals, std::move(facts));
  }
  if (LooksLikeComment(text)) Warn(WarningCode::CommentLike, OnLine(line));
}

void Reviewer::WarnAboutEntry(const ReviewedEntry& entry,
                              std::string_view text) {
  const int line = entry.line;
  if (LooksLikeComment(text)) Warn(WarningCode::CommentLike, OnLine(line));
  const std::string_view replacement = entry.replacement();
  if (replacement.size() > kNameFieldSize) {
    WarningFacts facts = OnLine(line);
    facts.count = replacement.size();
    facts.name.assign(replacement.substr(0, kNameFieldSize));
    Warn(WarningCode::LongReplacement, std::move(facts));
    if (IsContinuationByte(replacement[kNameFieldSize])) {
      Warn(WarningCode::ReplacementCutSplitsCharacter, OnLine(line));
    }
  }
  if (entry.match().size() > kNameFieldSize) {
    WarningFacts facts = OnLine(line);
    facts.count = entry.match().size();
    Warn(WarningCode::LongMatch, std::move(facts));
  }
  if (entry.match().empty()) Warn(WarningCode::EmptyMatch, OnLine(line));
  if (entry.written() == entry.match()) {
    WarningFacts facts = OnLine(line);
    facts.name.assign(entry.match());
    Warn(WarningCode::SelfMap, std::move(facts));
  }
  if (entry.mergesLines) {
    merged_ = true;
    WarningFacts facts = OnLine(line);
    facts.otherLine = entry.lastLine;
    facts.name.assign(text);
    facts.other.assign(configName_);
    Warn(WarningCode::LfMerge, std::move(facts));
  }
}

void Reviewer::WarnAboutTrouble(const EntryPlace& failed) {
  review_.trouble = true;
  const std::size_t at = std::min(failed.start, content_.size());
  if (content_.substr(at).find_first_not_of(' ') == std::string_view::npos) {
    Warn(WarningCode::TrailingBlanks, OnLine(failed.line));
  } else {
    Warn(WarningCode::EntryTooLong, OnLine(failed.line));
  }
}

void Reviewer::WarnAboutDuplicate(const ReviewedEntry& entry,
                                  std::uint32_t first) {
  WarningFacts facts = OnLine(entry.line);
  facts.otherLine = review_.entries[first].line;
  facts.name.assign(entry.match());
  Raise(duplicates_, WarningCode::DuplicateMatch, std::move(facts));
}

void Reviewer::WarnAboutBareLineFeed() {
  const std::size_t found = content_.find('\n');
  for (std::size_t i = found; i < content_.size();
       i = content_.find('\n', i + 1)) {
    if (IsBareLineFeed(content_, i)) {
      WarningFacts facts = OnLine(LineOf(config_, i));
      facts.other.assign(configName_);
      Warn(WarningCode::LfLineEnd, std::move(facts));
      return;
    }
  }
}

}  // namespace

static_assert(sizeof(ReviewedEntry) <= 32);

void ReviewedEntry::ViewNames(const MapEntry& entry) {
  static_assert(kMaxEntryText <= 0xFFFF);
  names_ = entry.replacementName.data();
  replacementSize_ = static_cast<std::uint16_t>(entry.replacementName.size());
  matchSize_ = static_cast<std::uint16_t>(entry.matchName.size());
}

MapReview ReviewMap(std::string_view config, std::string_view configName) {
  return Reviewer(config, configName).Review();
}

}  // namespace namemend
