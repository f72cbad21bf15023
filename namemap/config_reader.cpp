/*
 * Turns an open file into a stream of single bytes and cuts that stream into entry texts. Bytes
 * pass from FillBlock through PeekByte and NextByte to ReadQuoted or ReadUnquoted, and taken_back_
 * lets these look one byte past a separator. Open has to come first, since FillBlock reports the
 * end while no file is open. Failures leave as RunFailure, whereas the end is the plain value
 * kEnd, which lasts until the next Open.
 */
#include "namemap/config_reader.h"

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

}  // namespace

ConfigReader::ConfigReader(Host& host) : host_(host) {}

ConfigReader::~ConfigReader() { Close(); }

void ConfigReader::Open() {
  const DosReply reply = host_.Open(kConfigFileName, 0);
  if (!reply.ok()) throw RunFailure();
  handle_ = static_cast<std::uint16_t>(reply.value);
  open_ = true;
  block_length_ = 0;
  position_ = 0;
  at_end_ = false;
  first_block_ = true;
  taken_back_ = kEnd;
}

void ConfigReader::Close() {
  if (open_) host_.Close(handle_);
  open_ = false;
  at_end_ = true;
  taken_back_ = kEnd;
}

bool ConfigReader::FillBlock() {
  if (!open_) return false;
  const DosReply reply = host_.Read(handle_, block_.data(),
                                    static_cast<std::uint16_t>(block_.size()));
  if (!reply.ok()) throw RunFailure();
  // Keeps position_ and block_length_ within the array even if the reply gives a larger count.
  block_length_ = reply.value < block_.size() ? reply.value : block_.size();
  position_ = 0;
  if (first_block_) {
    first_block_ = false;
    const std::string_view opening(block_.data(), block_length_);
    if (opening.starts_with(kByteOrderMark)) position_ = kByteOrderMarkSize;
  }
  return block_length_ != 0;
}

int ConfigReader::PeekByte() {
  if (taken_back_ != kEnd) return taken_back_;
  if (at_end_) return kEnd;
  // A first block that held only the byte order mark leaves nothing to
  // give, so the next block is read at once.
  while (position_ == block_length_) {
    if (!FillBlock()) {
      at_end_ = true;
      return kEnd;
    }
  }
  // Without the cast, a byte FFh would become -1 where char is signed and pass for kEnd.
  const int byte = static_cast<unsigned char>(block_[position_]);
  if (byte == kCtrlZ) {
    at_end_ = true;
    return kEnd;
  }
  return byte;
}

int ConfigReader::NextByte() {
  if (taken_back_ != kEnd) {
    const int byte = taken_back_;
    taken_back_ = kEnd;
    return byte;
  }
  const int byte = PeekByte();
  if (byte != kEnd) ++position_;
  return byte;
}

// There is one slot: a second byte taken back before NextByte runs would replace the first.
void ConfigReader::TakeBack(int byte) { taken_back_ = byte; }

void ConfigReader::ConsumeLineFeedAfterCr() {
  const int after = NextByte();
  if (after != kLf && after != kEnd) TakeBack(after);
}

bool ConfigReader::EndOfConfig() { return PeekByte() == kEnd; }

void ConfigReader::Collect(std::string& text, int byte) {
  // Checked before the append, so byte 32,767 is still kept and the next one raises.
  if (text.size() >= kMaxEntryText) throw RunFailure();
  text.push_back(static_cast<char>(byte));
}

std::string ConfigReader::ReadEntryText() {
  int first = NextByte();
  while (first == kBlank) first = NextByte();
  if (first == kEnd) throw RunFailure();
  if (first == kQuote) return ReadQuoted();
  return ReadUnquoted(first);
}

std::string ConfigReader::ReadQuoted() {
  std::string value;
  // Commas, CRs and LFs are plain text here. Without a closing quote the text runs to the end of
  // the file.
  for (int byte = NextByte(); byte != kEnd && byte != kQuote;
       byte = NextByte()) {
    if (byte != kNul) Collect(value, byte);
  }
  // What follows the closing quote: blanks, then one separator.
  int next = NextByte();
  while (next == kBlank) next = NextByte();
  if (next == kCr) {
    ConsumeLineFeedAfterCr();
  } else if (next != kComma && next != kEnd) {
    // Any other byte opens the next entry text: "a=b"c=d gives a=b, then c=d.
    TakeBack(next);
  }
  return value;
}

std::string ConfigReader::ReadUnquoted(int first) {
  std::string collected;
  for (int byte = first; byte != kEnd && byte != kComma; byte = NextByte()) {
    if (byte == kCr) {
      ConsumeLineFeedAfterCr();
      break;
    }
    // An LF does not end the text: a, LF, CR, b collects as ab.
    if (byte == kLf) {
      // A run of LFs is dropped, and a CR right after it as well.
      int after = NextByte();
      while (after == kLf) after = NextByte();
      if (after != kCr && after != kEnd) TakeBack(after);
      continue;
    }
    if (byte != kNul) Collect(collected, byte);
  }

  std::size_t begin = 0;
  while (begin < collected.size() &&
         (collected[begin] == kBlank || collected[begin] == kTab)) {
    ++begin;
  }
  // Reached when a tab or a dropped byte came before the quote, as ReadEntryText skips blanks
  // alone. Tab, "a=b", x has begin 1 and close 5, so 3 bytes are returned: a=b.
  if (begin < collected.size() && collected[begin] == kQuote) {
    const std::size_t close =
        collected.find(static_cast<char>(kQuote), begin + 1);
    return collected.substr(begin + 1, close == std::string::npos
                                           ? std::string::npos
                                           : close - begin - 1);
  }
  // Only blanks go at this end; a trailing tab stays in the value.
  std::size_t end = collected.size();
  while (end > begin && collected[end - 1] == kBlank) --end;
  return collected.substr(begin, end - begin);
}

}  // namespace namemend
