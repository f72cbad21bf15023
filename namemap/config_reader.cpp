#include "namemap/config_reader.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/run_failure.h"

namespace namemend {
namespace {

// Lies outside 0 to 255, so no byte of the file can equal it.
constexpr int kEnd = -1;
constexpr int kBlank = 0x20;
constexpr int kTab = 0x09;
constexpr int kQuote = 0x22;
constexpr int kComma = 0x2C;
constexpr int kCr = 0x0D;
constexpr int kLf = 0x0A;
constexpr int kNul = 0x00;
constexpr int kCtrlZ = 0x1A;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = sizeof kByteOrderMark - 1;

// The table of stops: true for each of the bytes.
constexpr std::array<bool, 256> Stops(std::initializer_list<int> bytes) {
  std::array<bool, 256> stops{};
  for (const int byte : bytes) stops[static_cast<std::size_t>(byte)] = true;
  return stops;
}

// What an unquoted text does not collect as it stands: the bytes that end
// it, the ones it drops, and the end of the file.
constexpr std::array<bool, 256> kUnquotedStops =
    Stops({kComma, kCr, kLf, kNul, kCtrlZ});
// The same for a quoted text.
constexpr std::array<bool, 256> kQuotedStops = Stops({kQuote, kNul, kCtrlZ});

// The eight bytes at bytes as a little-endian number.
std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return word;
}

// The high bit of each byte of word that is byte, and no other bit.
std::uint64_t BytesEqualTo(std::uint64_t word, int byte) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7FULL;
  const std::uint64_t zeroWhereEqual =
      word ^ (kOnes * static_cast<unsigned>(byte));
  return ~(((zeroWhereEqual & kLow) + kLow) | zeroWhereEqual) & ~kLow;
}

// How many bytes of marks have their high bit set (marks has no other bit
// set): the multiplication adds the bytes' bits up in its top byte.
int MarkedBytes(std::uint64_t marks) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  return static_cast<int>(((marks >> 7) * kOnes) >> 56);
}

// The line ends among the bytes from begin to end; lastWasCr tells whether
// the byte before begin is a CR, and then whether the byte before end is.
// A CR counts as a line end at once: the LF after it then counts for none.
// Eight bytes are taken at a time.
int CountLineEnds(const char* begin, const char* end, bool& lastWasCr) {
  int count = 0;
  const char* at = begin;
  for (; end - at >= 8; at += 8) {
    const std::uint64_t word = LoadWord(at);
    const std::uint64_t crs = BytesEqualTo(word, kCr);
    const std::uint64_t lfs = BytesEqualTo(word, kLf);
    // Each byte's mark of a CR before it: the byte before's, moved up.
    const std::uint64_t afterCr = (crs << 8) | (lastWasCr ? 0x80U : 0U);
    count += MarkedBytes(crs) + MarkedBytes(lfs & ~afterCr);
    lastWasCr = (crs >> 63) != 0;
  }
  for (; at != end; ++at) {
    if (*at == kCr) {
      ++count;
      lastWasCr = true;
      continue;
    }
    if (*at == kLf && !lastWasCr) ++count;
    lastWasCr = false;
  }
  return count;
}

}  // namespace

int LineOf(std::string_view text, std::size_t offset) {
  const std::size_t before = std::min(offset, text.size());
  bool lastWasCr = false;
  const int line =
      1 + CountLineEnds(text.data(), text.data() + before, lastWasCr);
  // The CR of a CR LF ends its line only with the LF.
  return lastWasCr && before < text.size() && text[before] == kLf ? line - 1
                                                                  : line;
}

ConfigReader::ConfigReader(Host& host) : host_(&host) {}

ConfigReader::ConfigReader(std::string_view bytes)
    : host_(nullptr), bytes_(bytes) {}

ConfigReader::~ConfigReader() { Close(); }

void ConfigReader::Open() {
  if (host_ != nullptr) {
    const DosReply reply = host_->Open(kConfigFileName, 0);
    if (!reply.ok()) throw RunFailure();
    handle_ = static_cast<std::uint16_t>(reply.value);
  }
  open_ = true;
  served_ = 0;
  blockLength_ = 0;
  position_ = 0;
  atEnd_ = false;
  firstBlock_ = true;
  text_.clear();
  blockStart_ = 0;
  countedTo_ = 0;
  line_ = 1;
  lastWasCr_ = false;
  place_ = EntryPlace{};
}

void ConfigReader::Close() {
  if (open_ && host_ != nullptr) host_->Close(handle_);
  open_ = false;
  atEnd_ = true;
}

int ConfigReader::LineAt(std::size_t offset, int next) {
  if (host_ != nullptr) return 0;
  if (offset > countedTo_) {
    line_ += CountLineEnds(bytes_.data() + countedTo_, bytes_.data() + offset,
                           lastWasCr_);
    countedTo_ = offset;
  }
  // The CR of a CR LF ends its line only with the LF.
  return lastWasCr_ && next == kLf ? line_ - 1 : line_;
}

bool ConfigReader::FillBlock() {
  if (!open_) return false;
  blockStart_ += blockLength_;
  if (host_ != nullptr) {
    const DosReply reply = host_->Read(
        handle_, block_.data(), static_cast<std::uint16_t>(block_.size()));
    if (!reply.ok()) throw RunFailure();
    blockLength_ = reply.value < block_.size() ? reply.value : block_.size();
  } else {
    blockLength_ = std::min(block_.size(), bytes_.size() - served_);
    std::copy_n(bytes_.data() + served_, blockLength_, block_.data());
    served_ += blockLength_;
  }
  position_ = 0;
  if (firstBlock_) {
    firstBlock_ = false;
    const std::string_view opening(block_.data(), blockLength_);
    if (opening.starts_with(kByteOrderMark)) position_ = kByteOrderMarkSize;
  }
  return blockLength_ != 0;
}

int ConfigReader::PeekByte() {
  if (atEnd_) return kEnd;
  // A first block that held only the byte order mark leaves nothing to
  // give, so the next block is read at once.
  while (position_ == blockLength_) {
    if (!FillBlock()) {
      atEnd_ = true;
      return kEnd;
    }
  }
  const int byte = static_cast<unsigned char>(block_[position_]);
  if (byte == kCtrlZ) {
    atEnd_ = true;
    return kEnd;
  }
  return byte;
}

int ConfigReader::NextByte() {
  const int byte = PeekByte();
  if (byte != kEnd) ++position_;
  return byte;
}

// The byte NextByte gave last is the one before the position, in the block
// it came from: only the next byte asked for reads another block.
void ConfigReader::UnreadByte() { --position_; }

void ConfigReader::ConsumeLineFeedAfterCr() {
  const int after = NextByte();
  if (after != kLf && after != kEnd) UnreadByte();
}

bool ConfigReader::EndOfConfig() { return PeekByte() == kEnd; }

void ConfigReader::CollectUntil(const std::array<bool, 256>& stops) {
  while (!atEnd_) {
    if (position_ == blockLength_) {
      if (!FillBlock()) atEnd_ = true;
      continue;
    }
    const char* const begin = block_.data() + position_;
    const char* const end = block_.data() + blockLength_;
    const char* const stop = std::find_if(begin, end, [&stops](char byte) {
      return stops[static_cast<unsigned char>(byte)];
    });
    const auto run = static_cast<std::size_t>(stop - begin);
    if (run > kMaxEntryText - text_.size()) throw RunFailure();
    text_.append(begin, run);
    position_ += run;
    if (stop != end) return;
  }
}

std::string_view ConfigReader::ReadEntryText() {
  int first = NextByte();
  while (first == kBlank) first = NextByte();
  if (first == kEnd) {
    place_.start = OffsetOf(position_);
    place_.line = LineAt(place_.start, kEnd);
    throw RunFailure();
  }
  place_.start = OffsetOf(position_ - 1);
  place_.line = LineAt(place_.start, first);
  text_.clear();
  std::string_view text;
  if (first == kQuote) {
    text = ReadQuoted();
  } else {
    UnreadByte();
    text = ReadUnquoted();
  }
  // A separator never ends between a CR and its LF: the byte at the end
  // is no LF after a CR.
  place_.end = OffsetOf(position_);
  place_.endLine = LineAt(place_.end, kEnd);
  return text;
}

std::string_view ConfigReader::ReadQuoted() {
  for (;;) {
    CollectUntil(kQuotedStops);
    const int byte = NextByte();
    if (byte == kEnd || byte == kQuote) break;
    // A NUL, dropped.
  }
  // What follows the closing quote: blanks, then one separator.
  int next = NextByte();
  while (next == kBlank) next = NextByte();
  if (next == kCr) {
    ConsumeLineFeedAfterCr();
  } else if (next != kComma && next != kEnd) {
    UnreadByte();
  }
  return text_;
}

std::string_view ConfigReader::ReadUnquoted() {
  for (;;) {
    CollectUntil(kUnquotedStops);
    const int byte = NextByte();
    if (byte == kEnd || byte == kComma) break;
    if (byte == kCr) {
      ConsumeLineFeedAfterCr();
      break;
    }
    if (byte == kLf) {
      // A run of LFs is dropped, and a CR right after it as well.
      int after = NextByte();
      while (after == kLf) after = NextByte();
      if (after != kCr && after != kEnd) UnreadByte();
    }
    // A NUL, dropped.
  }

  const std::string_view collected(text_);
  std::size_t begin = 0;
  while (begin < collected.size() &&
         (collected[begin] == kBlank || collected[begin] == kTab)) {
    ++begin;
  }
  if (begin < collected.size() && collected[begin] == kQuote) {
    const std::string_view quoted = collected.substr(begin + 1);
    return quoted.substr(0, quoted.find(static_cast<char>(kQuote)));
  }
  std::size_t end = collected.size();
  while (end > begin && collected[end - 1] == kBlank) --end;
  return collected.substr(begin, end - begin);
}

}  // namespace namemend
