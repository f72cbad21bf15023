// The console writer: the one path of the program's output. It prints
// items (texts and numbers), each with an end that joins it to the next,
// moves to the next print zone or ends the line, and settles line ends, the
// fit of an item on the line, wrapping and the print form of numbers. In
// screen mode (standard output is the console) it writes as a terminal
// program does; in stream mode it writes plain bytes with CR LF line ends.
#ifndef NAMEMEND_APP_CONSOLE_WRITER_H_
#define NAMEMEND_APP_CONSOLE_WRITER_H_

#include <string>
#include <string_view>

#include "doslayer/host.h"

namespace namemend {

// What follows a printed item.
enum class ItemEnd {
  Join,      // nothing: the next item continues the line
  NextZone,  // blanks up to the next print zone of 14 columns, or a line end
  EndLine,   // a line end
};

inline constexpr char kBel = '\a';
inline constexpr std::string_view kBelText{"\a", 1};

class ConsoleWriter {
 public:
  explicit ConsoleWriter(Host& host);

  // Chooses screen or stream mode from the device information of standard
  // output and learns the line width; once, before anything is printed.
  void ChooseMode();

  // Prints the text item with its end.
  void PrintText(std::string_view text, ItemEnd end);
  // Prints the number item (its print form and one blank) with its end.
  void PrintNumber(float value, ItemEnd end);

  bool screen_mode() const { return screen_mode_; }
  int column() const { return column_; }
  int width() const { return width_; }

 private:
  Host& host_;
  bool screen_mode_ = false;
  int column_ = 0;
  int width_ = 80;
};

// The print form of a single-precision number: the sign place (a blank or
// "-"), then the value rounded to 7 significant digits, in exponent form
// from 10,000,000 on ("1E+07", "1.234568E+07"). No trailing blank.
std::string SinglePrintForm(float value);

}  // namespace namemend

#endif  // NAMEMEND_APP_CONSOLE_WRITER_H_
