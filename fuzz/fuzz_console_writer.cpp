// Fuzzes the console writer: the input chooses the line width W (1 to 200)
// and the mode, then gives a sequence of items, each a text or a number
// with an end. Output goes to a fake host. What must hold, after every
// item:
//  - the column is 0 after EndLine; after NextZone it is 0, or the start of
//    a print zone with a whole zone left before W;
//  - an item that fits in the rest of the line is not moved; one that does
//    not is moved to a new line unless the column is 0;
//  - stream mode: the item's bytes reach standard output unchanged (a
//    number as its print form and one blank), preceded by CR LF exactly
//    when the item was moved, and the column counts every byte;
//  - screen mode: what reaches the terminal is BEL, CR LF and well-formed
//    UTF-8 characters that are no control (C0, DEL or C1), so no byte can
//    steer it; each character takes one cell, the column never passes W
//    and is the number of cells of the current row, no row holds more than
//    W characters, and BEL moves nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/console_writer.h"
#include "core/print_form.h"
#include "fuzz/fuzz_check.h"
#include "testing/fake_host.h"

namespace {

using namemend::ConsoleWriter;
using namemend::FakeHost;
using namemend::ItemEnd;
using namemend::kPrintZoneWidth;
using namemend::SinglePrintForm;

constexpr std::uint16_t kConsoleDevice = 0x82;  // character device, console

// Reads the input front to back; past its end every read gives 0.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::string_view Bytes(std::size_t count) {
    const std::size_t n = count < size_ - at_ ? count : size_ - at_;
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

ItemEnd EndOf(std::uint8_t code) {
  switch (code % 3) {
    case 0:
      return ItemEnd::Join;
    case 1:
      return ItemEnd::NextZone;
    default:
      return ItemEnd::EndLine;
  }
}

void CheckEndColumn(ItemEnd end, int column, int width) {
  if (end == ItemEnd::EndLine) FUZZ_CHECK(column == 0);
  if (end == ItemEnd::NextZone && column != 0) {
    FUZZ_CHECK(column % kPrintZoneWidth == 0);
    FUZZ_CHECK(column + kPrintZoneWidth <= width);
  }
}

// Stream mode: what one item added to the output.
void CheckStreamItem(std::string_view added, std::string_view item, ItemEnd end,
                     int column_before, int column_after, int width) {
  const auto length = static_cast<long long>(item.size());
  const bool moved = column_before != 0 &&
                     length > static_cast<long long>(width) - column_before;
  std::string_view rest = added;
  if (moved) {
    FUZZ_CHECK(rest.substr(0, 2) == "\r\n");
    rest.remove_prefix(2);
  }
  FUZZ_CHECK(rest.substr(0, item.size()) == item);
  rest.remove_prefix(item.size());
  const long long column_of_item = (moved ? 0 : column_before) + length;
  switch (end) {
    case ItemEnd::Join:
      FUZZ_CHECK(rest.empty());
      FUZZ_CHECK(column_after == column_of_item);
      break;
    case ItemEnd::EndLine:
      FUZZ_CHECK(rest == "\r\n");
      break;
    case ItemEnd::NextZone:
      if (rest == "\r\n" || rest.empty()) {
        FUZZ_CHECK(column_after == (rest.empty() ? column_of_item : 0));
      } else {
        FUZZ_CHECK(rest.find_first_not_of(' ') == std::string_view::npos);
        FUZZ_CHECK(column_after ==
                   column_of_item + static_cast<long long>(rest.size()));
      }
      break;
  }
}

// The UTF-8 character at text[at]: its length, or 0 when the bytes there
// are no well-formed character (a stray byte, a truncated, overlong or
// surrogate form, or a code above U+10FFFF).
std::size_t DecodeCharacter(std::string_view text, std::size_t at,
                            std::uint32_t& code) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80   ? 1
                             : lead < 0xC0 ? 0
                             : lead < 0xE0 ? 2
                             : lead < 0xF0 ? 3
                             : lead < 0xF8 ? 4
                                           : 0;
  if (length == 0 || text.size() - at < length) return 0;
  constexpr std::uint32_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  code = lead & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte & 0x3Fu);
  }
  if (code < kLeast[length] || code > 0x10FFFF) return 0;
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return length;
}

// Screen mode: the bytes one item added, as a terminal shows them.
// row_length is the number of cells of the current row, carried over.
void CheckScreenOutput(std::string_view added, int width, int& row_length) {
  std::size_t i = 0;
  while (i < added.size()) {
    if (added[i] == '\r') {
      FUZZ_CHECK(i + 1 < added.size() && added[i + 1] == '\n');
      i += 2;
      row_length = 0;
      continue;
    }
    if (added[i] == '\a') {  // the bell takes no cell
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    const std::size_t length = DecodeCharacter(added, i, code);
    FUZZ_CHECK(length != 0);
    FUZZ_CHECK(code >= 0x20 && code != 0x7F);
    FUZZ_CHECK(code < 0x80 || code > 0x9F);
    i += length;
    ++row_length;
    FUZZ_CHECK(row_length <= width);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Input input(data, size);
  const int width = 1 + input.Byte() % 200;
  const bool screen = (input.Byte() & 1) != 0;

  FakeHost host;
  host.consoleWidth = width;
  host.stdoutDeviceInfo = screen ? kConsoleDevice : 0;
  ConsoleWriter writer(host);
  writer.ChooseMode();
  FUZZ_CHECK(writer.screenMode() == screen);
  FUZZ_CHECK(writer.width() == width);
  FUZZ_CHECK(writer.column() == 0);

  int row_length = 0;
  while (!input.empty()) {
    const std::uint8_t code = input.Byte();
    const ItemEnd end = EndOf(code);
    const bool number = (code & 0x80) != 0;
    float value = 0.0F;
    std::string item;
    if (number) {
      const std::string_view bytes = input.Bytes(sizeof value);
      std::memcpy(&value, bytes.data(), bytes.size());
      item = SinglePrintForm(value) + " ";
    } else {
      // Lengths up to 255, and now and then up to 765 bytes.
      std::size_t length = input.Byte();
      if ((code & 0x40) != 0) length *= 3;
      item = input.Bytes(length);
    }

    const int column_before = writer.column();
    const std::size_t output_before = host.output.size();
    if (number) {
      writer.PrintNumber(value, end);
    } else {
      writer.PrintText(item, end);
    }
    const int column_after = writer.column();
    const std::string_view added =
        std::string_view(host.output).substr(output_before);
    FUZZ_CHECK(column_after >= 0);
    CheckEndColumn(end, column_after, width);

    if (screen) {
      FUZZ_CHECK(column_after <= width);
      CheckScreenOutput(added, width, row_length);
      FUZZ_CHECK(row_length == column_after);
    } else {
      CheckStreamItem(added, item, end, column_before, column_after, width);
    }
  }
  return 0;
}
