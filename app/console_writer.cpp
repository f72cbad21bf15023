#include "app/console_writer.h"

#include <cstdio>

namespace namemend {

// Stand-in until the writer's rules land: plain bytes, CR LF line ends.
ConsoleWriter::ConsoleWriter(Host& host) : host_(host) {}

void ConsoleWriter::ChooseMode() {}

void ConsoleWriter::PrintText(std::string_view text, ItemEnd end) {
  host_.Write(kStandardOutput, text.data(),
              static_cast<std::uint16_t>(text.size()));
  if (end == ItemEnd::EndLine) host_.Write(kStandardOutput, "\r\n", 2);
}

void ConsoleWriter::PrintNumber(float value, ItemEnd end) {
  PrintText(SinglePrintForm(value) + " ", end);
}

std::string SinglePrintForm(float value) {
  char text[32];
  std::snprintf(text, sizeof text, " %.0f", static_cast<double>(value));
  return text;
}

}  // namespace namemend
