#include "core/console_writer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/print_form.h"
#include "core/utf8_character.h"

namespace namemend {
namespace {

// What screen mode shows in place of a control or a stray byte.
constexpr std::string_view kStandIn{"?"};
// The most bytes handed to one write of standard output.
constexpr std::size_t kWriteChunk = 32768;

}  // namespace

ConsoleWriter::ConsoleWriter(Host& host) : host_(host) {}

void ConsoleWriter::ChooseMode() {
  const DosReply info = host_.GetDeviceInfo(kStandardOutput);
  const std::uint32_t word = info.value;
  screenMode_ =
      info.ok() && (word & device_info::kCharacterDevice) != 0 &&
      (word & (device_info::kConsoleInput | device_info::kConsoleOutput)) != 0;
  const int width = host_.ConsoleWidth();
  width_ = width < 1 ? kDefaultLineWidth : width;
  column_ = 0;
}

void ConsoleWriter::PrintText(std::string_view text, ItemEnd end) {
  // The item's length is compared without narrowing it to an int.
  const auto length = static_cast<long long>(text.size());
  if (column_ != 0 && length > static_cast<long long>(width_) - column_) {
    PutLineEnd();
  }
  if (screenMode_) {
    PutScreenText(text);
  } else {
    pending_.append(text);
    column_ += static_cast<int>(text.size());
  }
  PutEnd(end);
  Flush();
}

void ConsoleWriter::PrintNumber(float value, ItemEnd end) {
  PrintText(SinglePrintForm(value) + " ", end);
}

void ConsoleWriter::PutScreenText(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) {
      PutScreenCharacter(kStandIn);
      text.remove_prefix(1);
      continue;
    }
    const std::string_view character = text.substr(0, length);
    text.remove_prefix(length);
    if (character == kBelText) {
      Flush();
      host_.DirectConsoleOutput(static_cast<std::uint8_t>(kBel));
    } else {
      PutScreenCharacter(IsControlCharacter(character) ? kStandIn : character);
    }
  }
}

void ConsoleWriter::PutScreenCharacter(std::string_view bytes) {
  if (column_ >= width_) PutLineEnd();
  pending_.append(bytes);
  ++column_;
}

void ConsoleWriter::PutLineEnd() {
  pending_.append(kLineEnd);
  column_ = 0;
}

void ConsoleWriter::PutEnd(ItemEnd end) {
  switch (end) {
    case ItemEnd::Join:
      return;
    case ItemEnd::EndLine:
      PutLineEnd();
      return;
    case ItemEnd::NextZone: {
      const int pad = kPrintZoneWidth - column_ % kPrintZoneWidth;
      if (pad + kPrintZoneWidth <= width_ - column_) {
        pending_.append(static_cast<std::size_t>(pad), ' ');
        column_ += pad;
      } else if (column_ != 0) {
        PutLineEnd();
      }
      return;
    }
  }
}

void ConsoleWriter::Flush() {
  // A write that takes part of its bytes is followed by one for the rest;
  // bytes that standard output refuses are dropped.
  std::size_t at = 0;
  while (at < pending_.size()) {
    const std::size_t count = std::min(kWriteChunk, pending_.size() - at);
    const DosReply reply = host_.Write(kStandardOutput, pending_.data() + at,
                                       static_cast<std::uint16_t>(count));
    if (!reply.ok() || reply.value == 0 || reply.value > count) {
      at += count;
    } else {
      at += reply.value;
    }
  }
  pending_.clear();
}

}  // namespace namemend
