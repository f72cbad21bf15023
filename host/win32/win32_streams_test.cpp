// The standard streams of the Windows host: what each kind of handle on
// standard output is to DOS, and the bytes written there.
#include <gtest/gtest.h>

#include <string>

#include "doslayer/dos_formats.h"
#include "doslayer/portable_host.h"
#include "host/win32/win32_api.h"
#include "host/win32/win32_system.h"
#include "host/win32/win32_text.h"
#include "testing/scratch_directory.h"

namespace namemend {
namespace {

// Puts handle on standard output for the test's length.
class StandardOutputAs {
 public:
  // Borrows the handle: the test that opened it closes it, after this object has put the former
  // one back.
  explicit StandardOutputAs(HANDLE handle)
      : saved_(GetStdHandle(STD_OUTPUT_HANDLE)) {
    SetStdHandle(STD_OUTPUT_HANDLE, handle);
  }
  ~StandardOutputAs() { SetStdHandle(STD_OUTPUT_HANDLE, saved_); }
  // A copy would restore the saved handle a second time, perhaps over a later redirection.
  StandardOutputAs(const StandardOutputAs&) = delete;
  StandardOutputAs& operator=(const StandardOutputAs&) = delete;

 private:
  HANDLE saved_;
};

// EXPECT_TRUE, since a gtest ASSERT cannot be used in a function that returns a value.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide;
  EXPECT_TRUE(WideFromUtf8(utf8, wide)) << utf8;
  return wide;
}

class Win32StreamsTest : public ::testing::Test {
 protected:
  ScratchDirectory dir_;
  Win32System system_;
  // Built from system_, so it must be declared after it.
  PortableHost host_{system_, {}};
};

// Checks one handle at two levels: the stream kind from Win32System and the DOS device word or
// error from PortableHost. Both objects outlive the redirections, which works because the system
// asks for the standard handle anew on each call.
TEST_F(Win32StreamsTest, NulDeviceFileAndPipeAreToldApart) {
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  const std::wstring path = Wide(dir_ / "out.txt");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  const struct {
    const char* what;
    HANDLE handle;
    StreamKind kind;
    std::uint32_t deviceInfo;
  } cases[] = {
      {"NUL", nul, StreamKind::CharacterDevice, device_info::kCharacterDevice},
      {"file", file, StreamKind::FileOrPipe, 0},
      {"pipe", writeEnd, StreamKind::FileOrPipe, 0},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the real standard output is back before the next handle
    // is put there.
    const StandardOutputAs redirected(c.handle);
    EXPECT_EQ(system_.StandardStreamKind(1), c.kind) << c.what;
    EXPECT_EQ(host_.GetDeviceInfo(1).value, c.deviceInfo) << c.what;
    // No console is behind these handles, so the system tells 0 and the host falls back to 80
    // columns.
    EXPECT_EQ(system_.ConsoleWidth(), 0) << c.what;
    EXPECT_EQ(host_.ConsoleWidth(), 80) << c.what;
  }
  {
    const StandardOutputAs closed(INVALID_HANDLE_VALUE);
    EXPECT_EQ(system_.StandardStreamKind(1), StreamKind::Closed);
    // Error 6 is the DOS code for an invalid handle.
    EXPECT_EQ(host_.GetDeviceInfo(1).error, 6);
  }
  CloseHandle(nul);
  CloseHandle(file);
  CloseHandle(readEnd);
  CloseHandle(writeEnd);
}

// Sends 12 bytes through Write, one through DirectConsoleOutput and the last 10 through Write
// again. The file must hold all 23 in that order, so both ways out have to share one position and
// keep nothing back.
TEST_F(Win32StreamsTest, BytesReachStandardOutputUnchanged) {
  const std::wstring path = Wide(dir_ / "out.txt");
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The length is given because the text holds a zero byte, where a plain literal would end. The
  // bare LF, 0x1A and 0xFF would show any text-mode translation or re-encoding.
  const std::string bytes("\r\n\a line\nbare LF\x1A\xFF\x00 end", 23);
  {
    const StandardOutputAs redirected(file);
    EXPECT_EQ(host_.Write(1, bytes.data(), 12).value, 12u);
    host_.DirectConsoleOutput(static_cast<std::uint8_t>(bytes[12]));
    EXPECT_EQ(host_.Write(1, bytes.data() + 13, 10).value, 10u);
  }
  CloseHandle(file);
  EXPECT_EQ(dir_.Read("out.txt"), bytes);
}

}  // namespace
}  // namespace namemend
