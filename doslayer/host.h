// The DOS services that the program relies on, gathered in one interface.
// Every outside effect of a run passes through a Host: the file-access layer,
// the configuration reader and the console writer call nothing else. Results
// come back in DOS terms (an error code where DOS would set the carry flag,
// else the call's value), so the program above never sees the operating
// system's own errors.
#ifndef NAMEMEND_DOSLAYER_HOST_H_
#define NAMEMEND_DOSLAYER_HOST_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "doslayer/dos_formats.h"

namespace namemend {

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// The outcome of one DOS call: error 0 and the call's value, or a DOS error
// code (the carry flag set) and value 0.
struct DosReply {
  std::uint16_t error = 0;
  std::uint32_t value = 0;
  bool ok() const { return error == 0; }
};

inline DosReply DosOk(std::uint32_t value = 0) { return DosReply{0, value}; }
inline DosReply DosFail(std::uint16_t error) { return DosReply{error, 0}; }

// Origins of a move of the file pointer (function 42h).
enum class SeekMethod : std::uint8_t {
  FromStart = 0,
  FromCurrent = 1,
  FromEnd = 2,
};

class Host {
 public:
  virtual ~Host() = default;

  // 30h: the DOS version.
  virtual DosVersion GetVersion() = 0;

  // 33h subfunctions 0 and 1: the extended break checking flag. It only
  // remembers what is set; it changes nothing else.
  virtual bool GetBreakFlag() = 0;
  virtual void SetBreakFlag(bool on) = 0;

  // 44h subfunction 0: the device information word of a handle in value;
  // error 6 for a handle that is not open.
  virtual DosReply GetDeviceInfo(std::uint16_t handle) = 0;

  // 06h: writes one byte to standard output, unchanged.
  virtual void DirectConsoleOutput(std::uint8_t byte) = 0;

  // 3Dh: opens the file that the NUL-ended DOS name gives with the open
  // mode byte (access code in bits 0-1, sharing mode in bits 4-6). Value:
  // the new handle. Only regular files open; nothing ever blocks.
  virtual DosReply Open(const char* name, std::uint8_t mode) = 0;

  // 3Ch: creates the file, or empties an existing one, with the attribute.
  // Value: the new handle, open for reading and writing.
  virtual DosReply Create(const char* name, std::uint16_t attribute) = 0;

  // 5Bh: creates the file only when no entry has its name (80 when one
  // has), with the attribute; the handle reads and writes. The new file is
  // its owner's alone to read, where the host keeps owners.
  virtual DosReply CreateNew(const char* name, std::uint16_t attribute) = 0;

  // 3Eh: releases the handle.
  virtual DosReply Close(std::uint16_t handle) = 0;

  // 3Fh: reads up to count bytes at the handle's position into buffer.
  // Value: the bytes read, 0 at the end of the file.
  virtual DosReply Read(std::uint16_t handle, void* buffer,
                        std::uint16_t count) = 0;

  // 40h: writes count bytes at the handle's position. Value: the bytes
  // written. A count of 0 makes the position the file's end.
  virtual DosReply Write(std::uint16_t handle, const void* buffer,
                         std::uint16_t count) = 0;

  // 42h: moves the handle's position. Value: the new offset from the start.
  virtual DosReply Seek(std::uint16_t handle, SeekMethod method,
                        std::int32_t distance) = 0;

  // 5Ch: locks (or, with lock false, unlocks) length bytes of the file
  // from offset (from 0). A lock never waits: a region that another
  // process holds a lock on, in any byte, gives error 33 at once. Locks are
  // advisory, and all of a handle's locks go when it is closed. Unlocking
  // a region that is not locked changes nothing. A length of 0 locks
  // nothing.
  virtual DosReply LockRegion(std::uint16_t handle, bool lock,
                              std::uint32_t offset, std::uint32_t length) = 0;

  // 2Fh and 1Ah: the disk transfer area, into which find-first and
  // find-next write their find data block. The host starts with an area of
  // its own; the caller's area must hold at least 128 bytes.
  virtual std::uint8_t* GetTransferArea() = 0;
  virtual void SetTransferArea(std::uint8_t* area) = 0;

  // 4Eh: starts a search for the NUL-ended pattern with the attribute mask
  // and writes the first match's find data block at the transfer area.
  // Errors: 2 no match, 3 no such directory.
  virtual DosReply FindFirst(const char* pattern, std::uint16_t attributes) = 0;

  // 4Fh: writes the next match of the search whose state the find data block
  // at the transfer area holds. Error 18 when no match is left.
  virtual DosReply FindNext() = 0;

  // The command tail, as DOS holds it after the program's name (without its
  // closing CR): a blank before each argument, none for no arguments.
  virtual std::string CommandTail() = 0;

  // The number of columns of the display that standard output shows.
  virtual int ConsoleWidth() = 0;

  // The longest name, in bytes without its NUL, that Open, Create and
  // FindFirst take; a longer one cannot name anything on the host.
  virtual std::size_t PathLimit() = 0;

  // How many directory entries name the file open on the handle (its hard
  // links): above 1, another worker of the run may reach it under another
  // name meanwhile. 1 for a handle that is not open and where the host
  // cannot tell.
  virtual std::uint32_t NameCount(std::uint16_t /*handle*/) { return 1; }
};

}  // namespace namemend

#endif  // NAMEMEND_DOSLAYER_HOST_H_
