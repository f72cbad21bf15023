#include "check/map_review.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "core/run_failure.h"
#include "namemap/config_reader.h"
#include "namemap/name_field.h"
#include "namemap/name_map_loader.h"

namespace namemend {
namespace {

constexpr std::uint16_t kConfigHandle = 5;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A host that holds nothing but NAMEMEND.CFG and hands out its bytes in
// pieces that tell the review where the reader is: a read that the reader
// makes to look at the next byte shows that it has taken every byte before
// the piece that read begins. In whole mode a piece runs to a separator
// (a comma, CR or LF: after it) or to a Ctrl-Z (which comes alone), so
// each entry that ends in its separator ends where a piece does; in the
// byte-by-byte mode a piece is one byte, and the reader's place is always
// known. Only a byte order mark that opens the file comes whole in the
// first read: the reader skips a mark only when its first block starts
// with all of it, as the run's first block of 512 bytes does. Either way
// the reader reads the very texts it reads in whole blocks.
class ConfigBytesHost : public Host {
 public:
  ConfigBytesHost(std::string_view bytes, bool byte_by_byte)
      : bytes_(bytes), byteByByte_(byte_by_byte) {}
  std::size_t served() const { return served_; }
  std::size_t reads() const { return reads_; }
  // Where the last piece begins.
  std::size_t piece_start() const { return pieceStart_; }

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
    const std::size_t n = std::min<std::size_t>(PieceLength(), count);
    if (n > 0) std::memcpy(buffer, bytes_.data() + served_, n);
    pieceStart_ = served_;
    served_ += n;
    ++reads_;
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
  std::string CommandTail() override { return ""; }
  int ConsoleWidth() override { return 80; }
  std::size_t PathLimit() override { return 4095; }

 private:
  std::size_t PieceLength() const {
    const std::string_view rest = bytes_.substr(served_);
    if (served_ == 0 && rest.starts_with(kByteOrderMark)) {
      return kByteOrderMark.size();
    }
    if (rest.empty() || byteByByte_ || rest.front() == '\x1A') {
      return rest.empty() ? 0 : 1;
    }
    for (std::size_t at = 0; at < rest.size(); ++at) {
      switch (rest[at]) {
        case ',':
        case '\r':
        case '\n':
          return at + 1;
        case '\x1A':
          return at;
        default:
          break;
      }
    }
    return rest.size();
  }

  std::string_view bytes_;
  bool byteByByte_;
  std::size_t served_ = 0;
  std::size_t reads_ = 0;
  std::size_t pieceStart_ = 0;
  std::array<std::uint8_t, 128> area_{};
};

// True when the byte at i ends a line: an LF, or a CR that no LF follows.
bool EndsLine(std::string_view text, std::size_t i) {
  return text[i] == '\n' ||
         (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
}

bool IsBareLineFeed(std::string_view text, std::size_t i) {
  return text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
}

// LineOf for offsets asked in rising order, each costing only the bytes
// since the one before.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  int At(std::size_t offset) {
    if (offset < at_) {
      at_ = 0;
      line_ = 1;
    }
    const std::size_t stop = std::min(offset, text_.size());
    for (; at_ < stop; ++at_) {
      // Only a CR or an LF ends a line: one compare passes over the rest.
      if (static_cast<unsigned char>(text_[at_]) <= '\r' &&
          EndsLine(text_, at_)) {
        ++line_;
      }
    }
    return line_;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
};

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

// The review as it goes: the bytes before any Ctrl-Z, where their lines
// are, and what has been found.
class Reviewer {
 public:
  Reviewer(std::string_view config, std::string_view config_name)
      : config_(config),
        content_(config.substr(0, config.find('\x1A'))),
        configName_(config_name),
        lines_(config) {}

  // The review read in pieces that end at separators; none when the
  // reader's place was not known at the end of an entry.
  std::optional<MapReview> ReviewInPieces() { return Review(false); }
  MapReview ReviewByteByByte() { return *Review(true); }

 private:
  std::optional<MapReview> Review(bool byte_by_byte);
  void Warn(WarningCode code, WarningFacts facts) {
    Raise(review_.warnings, code, std::move(facts));
  }
  WarningFacts OnLine(int line) {
    WarningFacts facts;
    facts.line = line;
    return facts;
  }
  // One entry text the reader gave, from its first byte (start) to the
  // byte after its separator (end).
  void Take(std::string_view text, std::size_t start, std::size_t end);
  // A lasting copy of name.
  std::string_view Keep(std::string_view name);
  void TakeRejected(std::string_view text, std::size_t start, std::size_t end,
                    int line);
  void WarnAboutEntry(const ReviewedEntry& entry, std::string_view text);
  void WarnAboutTrouble(std::size_t failed_at);
  void WarnAboutDuplicates();
  void WarnAboutBareLineFeed();

  std::string_view config_;
  std::string_view content_;
  std::string_view configName_;
  LineCursor lines_;
  MapReview review_;
  bool merged_ = false;  // an entry merges lines
  std::string field_;    // the field a replacement is written as
  // The room left in the last block of review_.bytes.
  char* room_ = nullptr;
  std::size_t roomLeft_ = 0;
};

std::string_view Reviewer::Keep(std::string_view name) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::size_t size = name.size();
  if (size == 0) return {};
  if (size > roomLeft_) {
    const std::size_t block = std::max(size, kBlock);
    review_.bytes.push_back(std::make_unique_for_overwrite<char[]>(block));
    room_ = review_.bytes.back().get();
    roomLeft_ = block;
  }
  char* const kept = room_;
  std::memcpy(kept, name.data(), size);
  room_ += size;
  roomLeft_ -= size;
  return {kept, size};
}

std::optional<MapReview> Reviewer::Review(bool byte_by_byte) {
  // Room for the entries of a map of names of usual length at once: a
  // large map's entries are not copied again and again as they grow.
  constexpr std::size_t kUsualEntryBytes = 32;
  review_.entries.reserve(config_.size() / kUsualEntryBytes);
  if (config_.starts_with(kByteOrderMark)) {
    Warn(WarningCode::ByteOrderMark, OnLine(1));
  }
  ConfigBytesHost host(config_, byte_by_byte);
  ConfigReader reader(host);
  // Where the next byte the reader gives lies, once it has looked at it:
  // byte by byte, the last one served (it may have been taken back); in
  // pieces, the start of the piece it read to look, if it read one.
  const auto next_byte = [&](std::size_t reads_before) {
    if (byte_by_byte) return std::optional<std::size_t>(host.served() - 1);
    if (host.reads() == reads_before) return std::optional<std::size_t>();
    return std::optional<std::size_t>(host.piece_start());
  };
  std::size_t failed_at = 0;
  bool failed = false;
  try {
    reader.Open();
    std::size_t reads = host.reads();
    bool end = reader.EndOfConfig();
    std::optional<std::size_t> next = next_byte(reads);
    while (!end) {
      if (!next) return std::nullopt;
      std::size_t start = *next;
      while (start < config_.size() && config_[start] == ' ') ++start;
      failed_at = start;
      const std::string_view text = reader.ReadEntryText();
      reads = host.reads();
      end = reader.EndOfConfig();
      next = next_byte(reads);
      if (!end && !next) return std::nullopt;
      Take(text, start, end ? host.served() : *next);
    }
  } catch (const RunFailure&) {
    failed = true;
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  // Every mistake is told in one pass: blanks after the last line end
  // too, though an entry without "=" before them rejects the map first.
  if (failed) WarnAboutTrouble(failed_at);
  WarnAboutDuplicates();
  if (!merged_) WarnAboutBareLineFeed();
  if (!std::is_sorted(review_.warnings.begin(), review_.warnings.end(),
                      [](const CheckWarning& a, const CheckWarning& b) {
                        return a.facts.line < b.facts.line;
                      })) {
    std::stable_sort(review_.warnings.begin(), review_.warnings.end(),
                     [](const CheckWarning& a, const CheckWarning& b) {
                       return a.facts.line < b.facts.line;
                     });
  }
  return std::move(review_);
}

void Reviewer::Take(std::string_view text, std::size_t start, std::size_t end) {
  const int line = lines_.At(start);
  const std::optional<MapEntry> names = EntryNames(text);
  if (review_.rejected || !names) {
    if (!names) TakeRejected(text, start, end, line);
    return;
  }
  ReviewedEntry entry;
  entry.line = line;
  // The last byte before the separator, and a bare LF up to the end.
  std::size_t last = std::min(end, content_.size());
  while (last > start && std::string_view("\r\n, ").find(config_[last - 1]) !=
                             std::string_view::npos) {
    --last;
  }
  bool bare_line_feed = false;
  const std::size_t stop = std::min(end, config_.size());
  for (std::size_t i = config_.find('\n', start); i < stop && !bare_line_feed;
       i = config_.find('\n', i + 1)) {
    bare_line_feed = IsBareLineFeed(config_, i);
  }
  entry.lastLine = lines_.At(last > start ? last - 1 : start);
  entry.mergesLines = bare_line_feed && entry.lastLine > entry.line;
  entry.replacement = Keep(names->replacementName);
  entry.match = Keep(names->matchName);
  WarnAboutEntry(entry, text);
  review_.entries.push_back(entry);
}

void Reviewer::TakeRejected(std::string_view text, std::size_t start,
                            std::size_t end, int line) {
  review_.rejected = true;
  const bool blank = text.find_first_not_of(" \t") == std::string::npos;
  const bool at_line_end = start < config_.size() &&
                           (config_[start] == '\r' || config_[start] == '\n');
  if (blank && at_line_end) {
    Warn(WarningCode::EmptyLine, OnLine(line));
  } else if (blank) {
    Warn(WarningCode::EmptyEntry, OnLine(line));
  } else {
    WarningFacts facts = OnLine(line);
    facts.name.assign(text);
    // An entry cut off at a comma, with the "=" after it on the line, is
    // a name that holds a comma: quoted, the entry keeps it.
    const std::size_t line_end =
        std::min(content_.find_first_of("\r\n", start), content_.size());
    if (end > start && end <= line_end && config_[end - 1] == ',' &&
        content_.substr(end, line_end - end).find('=') !=
            std::string_view::npos) {
      facts.flag = true;
      facts.other.assign(content_.substr(start, line_end - start));
    }
    Warn(WarningCode::NoEquals, std::move(facts));
  }
  if (LooksLikeComment(text)) Warn(WarningCode::CommentLike, OnLine(line));
}

void Reviewer::WarnAboutEntry(const ReviewedEntry& entry,
                              std::string_view text) {
  const int line = entry.line;
  if (LooksLikeComment(text)) Warn(WarningCode::CommentLike, OnLine(line));
  const std::string_view replacement = entry.replacement;
  if (replacement.size() > kNameFieldSize) {
    WarningFacts facts = OnLine(line);
    facts.count = replacement.size();
    facts.name.assign(replacement.substr(0, kNameFieldSize));
    Warn(WarningCode::LongReplacement, std::move(facts));
    if (IsContinuationByte(replacement[kNameFieldSize])) {
      Warn(WarningCode::ReplacementCutSplitsCharacter, OnLine(line));
    }
  }
  if (entry.match.size() > kNameFieldSize) {
    WarningFacts facts = OnLine(line);
    facts.count = entry.match.size();
    Warn(WarningCode::LongMatch, std::move(facts));
  }
  if (entry.match.empty()) Warn(WarningCode::EmptyMatch, OnLine(line));
  FillNameField(entry.replacement, field_);
  if (ComparedName(field_) == entry.match) {
    WarningFacts facts = OnLine(line);
    facts.name.assign(entry.match);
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

void Reviewer::WarnAboutTrouble(std::size_t failed_at) {
  review_.trouble = true;
  const std::size_t at = std::min(failed_at, content_.size());
  const int line = LineOf(config_, at);
  if (content_.substr(at).find_first_not_of(' ') == std::string_view::npos) {
    Warn(WarningCode::TrailingBlanks, OnLine(line));
  } else {
    Warn(WarningCode::EntryTooLong, OnLine(line));
  }
}

void Reviewer::WarnAboutDuplicates() {
  // The first entry of each match name, in a table of open addressing
  // (one flat block: a million entries cost one pass over it).
  struct Slot {
    std::uint32_t tag = 0;    // the hash's high half
    std::uint32_t entry = 0;  // its index and 1; 0 for a free slot
  };
  const std::vector<ReviewedEntry>& entries = review_.entries;
  std::size_t capacity = 16;
  while (capacity < entries.size() * 2) capacity *= 2;
  std::vector<Slot> slots(capacity);
  const std::size_t mask = capacity - 1;
  // The hashes are made kAhead entries early, and their slots asked of
  // memory then: a large table is probed at the pace of a pass, not of
  // one cache miss after another.
  constexpr std::size_t kAhead = 16;
  std::array<std::uint64_t, kAhead> hashes{};
  const auto hash_of = [&](std::size_t i) {
    const std::uint64_t hash = std::hash<std::string_view>{}(entries[i].match);
    __builtin_prefetch(&slots[hash & mask]);
    return hash;
  };
  for (std::size_t i = 0; i < std::min(kAhead, entries.size()); ++i) {
    hashes[i] = hash_of(i);
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view match = entries[i].match;
    const std::uint64_t hash = hashes[i % kAhead];
    if (i + kAhead < entries.size()) hashes[i % kAhead] = hash_of(i + kAhead);
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    std::size_t at = hash & mask;
    while (
        slots[at].entry != 0 &&
        (slots[at].tag != tag || entries[slots[at].entry - 1].match != match)) {
      at = (at + 1) & mask;
    }
    if (slots[at].entry == 0) {
      slots[at] = Slot{tag, static_cast<std::uint32_t>(i + 1)};
      continue;
    }
    WarningFacts facts = OnLine(entries[i].line);
    facts.otherLine = entries[slots[at].entry - 1].line;
    facts.name.assign(match);
    Warn(WarningCode::DuplicateMatch, std::move(facts));
  }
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

int LineOf(std::string_view text, std::size_t offset) {
  return LineCursor(text).At(offset);
}

MapReview ReviewMap(std::string_view config, std::string_view config_name) {
  if (std::optional<MapReview> review =
          Reviewer(config, config_name).ReviewInPieces()) {
    return std::move(*review);
  }
  return Reviewer(config, config_name).ReviewByteByByte();
}

}  // namespace namemend
