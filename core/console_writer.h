// The console writer: the one path of the program's output. It prints
// items (texts and numbers), each with an end that joins it to the next,
// moves to the next print zone or ends the line, and settles line ends, the
// fit of an item on the line, wrapping and the print form of numbers. In
// screen mode (standard output is the console) it writes as a terminal
// program does; in stream mode it writes plain bytes with CR LF line ends.
#ifndef NAMEMEND_CORE_CONSOLE_WRITER_H_
#define NAMEMEND_CORE_CONSOLE_WRITER_H_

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
// The bytes that end a line, in either mode.
inline constexpr std::string_view kLineEnd = "\r\n";

// The width of a print zone, in columns.
inline constexpr int kPrintZoneWidth = 14;
// The line width taken when the host gives none that can be used.
inline constexpr int kDefaultLineWidth = 80;

class ConsoleWriter {
 public:
  explicit ConsoleWriter(Host& host);

  // Chooses the mode and learns the line width W; once, before anything is
  // printed. Screen mode when the device information of standard output
  // marks a character device that is the console input or output (bits 7
  // and 0 or 1); stream mode otherwise, also when the call fails. W is the
  // host's console width, 80 when that is below 1. The column becomes 0.
  void ChooseMode();

  // Prints the text item with its end. An item longer in bytes than the
  // rest of the line goes to a new line first, unless the column is 0.
  // Stream mode writes the bytes unchanged (BEL too), one column each, and
  // ends lines with CR LF. Screen mode never writes a byte that could steer
  // the terminal: BEL rings the bell and takes no column; any other control
  // (a C1 control's two bytes count as one) and each stray byte show as
  // "?"; every other well-formed UTF-8 character (core/utf8_character.h) is
  // written as it is. Each of these takes one column, and the line ends
  // before a character once the column reaches W. An item's bytes are read
  // as characters on their own, never together with the next item's. What
  // standard output does not take is lost, and the column moves as if it
  // had been written.
  void PrintText(std::string_view text, ItemEnd end);
  // Prints the number item (its print form and one blank) with its end,
  // as one item under the same rules.
  void PrintNumber(float value, ItemEnd end);

  bool screenMode() const { return screenMode_; }
  int column() const { return column_; }
  int width() const { return width_; }

 private:
  void PutScreenText(std::string_view text);
  // Writes one screen character (its bytes) in one column.
  void PutScreenCharacter(std::string_view bytes);
  void PutLineEnd();
  void PutEnd(ItemEnd end);
  void Flush();

  Host& host_;
  bool screenMode_ = false;
  int column_ = 0;
  int width_ = kDefaultLineWidth;
  std::string pending_;  // bytes for standard output not yet written
};

}  // namespace namemend

#endif  // NAMEMEND_CORE_CONSOLE_WRITER_H_
