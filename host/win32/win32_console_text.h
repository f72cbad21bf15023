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
  // The UTF-16 of the held bytes and bytes, up to the last character that
  // they finish; the first bytes of a character still unfinished are held
  // for the next call. A byte that opens or continues no well-formed
  // sequence gives U+FFFD.
  std::wstring Take(std::string_view bytes);
  // U+FFFD for each held byte (a character the output never finished),
  // which are then dropped.
  std::wstring Rest();

 private:
  std::string held_;
};

}  // namespace namemend

#endif  // NAMEMEND_HOST_WIN32_WIN32_CONSOLE_TEXT_H_
