// The sequential reader over NAMEMEND.CFG: it reads the file in 512-byte
// blocks, skips a UTF-8 byte order mark (EF BB BF) that opens the file,
// stops for good at the end of the file or at the first 0x1A byte, can take
// back the last byte it delivered, and divides the bytes into entry texts
// (comma or CR LF separated, optionally in double quotes), telling where
// each of them lies in the file.
#ifndef NAMEMEND_NAMEMAP_CONFIG_READER_H_
#define NAMEMEND_NAMEMAP_CONFIG_READER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doslayer/host.h"

namespace namemend {

inline constexpr char kConfigFileName[] = "NAMEMEND.CFG";

// The size of one read of the file.
inline constexpr std::size_t kConfigBlockSize = 512;
// The longest entry text the reader holds; a longer one is a failure.
inline constexpr std::size_t kMaxEntryText = 32767;

// Where an entry text lies in the file. Offsets count every byte from the
// file's first, a byte order mark too. LF, CR LF and a lone CR each end a
// line; the first line is 1. Only a reader of bytes counts lines: through
// a host, where the run needs none, both lines are 0.
struct EntryPlace {
  std::size_t start = 0;  // its first byte, after the blanks before it
  std::size_t end = 0;    // the byte after it and its separator
  int line = 0;           // the line of the byte at start
  int endLine = 0;        // the line of the byte at end
};

// The line (from 1) of the byte at offset in text, as EntryPlace counts
// lines; an offset at or past the end gives the line after the last line
// end.
int LineOf(std::string_view text, std::size_t offset);

class ConfigReader {
 public:
  // Reads NAMEMEND.CFG through host.
  explicit ConfigReader(Host& host);
  // Reads bytes as the contents of NAMEMEND.CFG, in the same blocks; bytes
  // must outlive the reader.
  explicit ConfigReader(std::string_view bytes);
  ~ConfigReader();
  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  // Opens NAMEMEND.CFG in the current directory for reading (open mode 0).
  // Raises RunFailure when the host refuses it. A reader of bytes starts
  // again at their first.
  void Open();
  // Closes the file if it is open; afterwards nothing more is read.
  void Close();

  // True when the reader is at its end or the next byte would put it there.
  // Consumes nothing. Raises RunFailure on a read error.
  bool EndOfConfig();

  // Reads the next entry text and gives its value, which stays valid until
  // the next ReadEntryText or Open. Raises RunFailure when the end comes
  // while it skips the blanks before an entry text, on a read error, and
  // when the entry text collects more than 32,767 bytes (bytes the reader
  // drops, NULs and LFs of an unquoted text, do not count).
  std::string_view ReadEntryText();

  // Where the entry text that ReadEntryText gave last lies. After a
  // RunFailure from it, start and line tell where the failed text began,
  // or where the end came while it skipped blanks.
  const EntryPlace& place() const { return place_; }

 private:
  // The next byte, or -1 at the end (for good from then on).
  int NextByte();
  // The byte NextByte would give next, which stays unread.
  int PeekByte();
  // Makes NextByte give again the byte it gave last, which must not be the
  // end; nothing may be read in between.
  void UnreadByte();
  // After a CR that ends an entry text: consumes the byte after it when it
  // is an LF, and takes any other byte back.
  void ConsumeLineFeedAfterCr();
  // Reads the next block; false at the end of the file. The first block
  // loses a byte order mark that opens it, all three bytes or none: the file
  // then reads as the same file without the mark.
  bool FillBlock();
  // Collects the bytes from the next one on up to the first that stops
  // marks (stops[byte] true), or the end; that byte stays unread. Reads a block
  // only when it needs the next byte, as NextByte does. RunFailure when the
  // text would pass the longest.
  void CollectUntil(const std::array<bool, 256>& stops);

  std::string_view ReadQuoted();
  std::string_view ReadUnquoted();

  // The offset in the file of the byte at position in the block.
  std::size_t OffsetOf(std::size_t position) const {
    return blockStart_ + position;
  }
  // The line of the byte at offset, which is next (-1 for none known);
  // 0 through a host. Offsets asked must not fall.
  int LineAt(std::size_t offset, int next);

  Host* host_;  // null when the reader reads bytes_
  std::string_view bytes_;
  std::size_t served_ = 0;  // how many of bytes_ the blocks have taken
  bool open_ = false;
  std::uint16_t handle_ = 0;
  std::array<char, kConfigBlockSize> block_{};
  std::size_t blockLength_ = 0;
  std::size_t position_ = 0;
  bool atEnd_ = false;
  bool firstBlock_ = true;      // no block has been read since Open
  std::string text_;            // the entry text being read
  std::size_t blockStart_ = 0;  // the offset of the block's first byte
  // Line ends are counted in bytes_ up to the offset countedTo_: line_ is
  // the line there, and lastWasCr_ tells whether the byte before it is a CR.
  std::size_t countedTo_ = 0;
  int line_ = 1;
  bool lastWasCr_ = false;
  EntryPlace place_;
};

}  // namespace namemend

#endif  // NAMEMEND_NAMEMAP_CONFIG_READER_H_
