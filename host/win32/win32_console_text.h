// The program's UTF-8 output on its way to a Windows console, which takes
// UTF-16 (WriteConsoleW): the seam converts, so that every character shows
// as itself whatever the console's code page. A character whose bytes come
// in two writes is converted when the second one completes it.
#ifndef NAMEMEND_HOST_WIN32_WIN32_CONSOLE_TEXT_H_
#define NAMEMEND_HOST_WIN32_WIN32_CONSOLE_TEXT_H_

#include <string>
#include <string_view>

namespace namemend {

class ConsoleText {
 public:
  // Converts the held bytes, then bytes, to UTF-16 up to the last character
  // they complete, and holds the start of an unfinished character for the
  // next call. A byte that starts or continues no well-formed sequence
  // gives U+FFFD.
  std::wstring Convert(std::string_view bytes);
  // Gives U+FFFD for each held byte (a character the output never
  // finished) and drops them.
  std::wstring Finish();

 private:
  std::string held_;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_CONSOLE_TEXT_H_
