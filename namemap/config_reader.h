// The sequential reader over NAMEMEND.CFG: it reads the file in 512-byte
// blocks, stops for good at the end of the file or at the first 0x1A byte,
// can take back the last byte it delivered, and divides the bytes into
// entry texts (comma or CR LF separated, optionally in double quotes).
#ifndef NAMEMEND_NAMEMAP_CONFIG_READER_H_
#define NAMEMEND_NAMEMAP_CONFIG_READER_H_

#include <array>
#include <cstdint>
#include <string>

#include "doslayer/host.h"

namespace namemend {

inline constexpr char kConfigFileName[] = "NAMEMEND.CFG";

class ConfigReader {
 public:
  explicit ConfigReader(Host& host);
  ~ConfigReader();
  ConfigReader(const ConfigReader&) = delete;
  ConfigReader& operator=(const ConfigReader&) = delete;

  // Opens NAMEMEND.CFG in the current directory for reading (open mode 0).
  // Raises RunFailure when the host refuses it.
  void Open();
  // Closes the file if it is open; afterwards nothing more is read.
  void Close();

  // True when the reader is at its end or the next byte would put it there.
  // Consumes nothing. Raises RunFailure on a read error.
  bool EndOfConfig();

  // Reads the next entry text and gives its value. Raises RunFailure when
  // the end comes while it skips the blanks before an entry text, on a read
  // error, and for a value over 32,767 bytes.
  std::string ReadEntryText();

 private:
  Host& host_;
  bool open_ = false;
  std::uint16_t handle_ = 0;
  // The implementation's block buffer and read state follow.
  std::array<char, 512> block_{};
  std::size_t block_length_ = 0;
  std::size_t position_ = 0;
  bool at_end_ = false;
};

}  // namespace namemend

#endif  // NAMEMEND_NAMEMAP_CONFIG_READER_H_
