// Fuzzes the reading of text as a number and the message number of a base
// name. The input is the text itself (up to 254 bytes, so that the reading
// limit of 255 characters plays no part in the comparisons); its first
// bytes also give a double and a 16-bit number for the checks of
// RoundToInteger and of numbers written out. What must hold:
//  - a reading that does not fail gives a finite value;
//  - in the decimal form, a blank inserted after the first digit changes
//    nothing: the same value, bit for bit, and the same failure;
//  - letter case changes nothing, in either form;
//  - RoundToInteger gives the nearest integer, ties to even, within -32768
//    to 32767, or Overflow exactly when that integer lies outside;
//  - ReadMessageNumber is RoundToInteger of ReadNumber, and raises
//    RunFailure exactly when either fails;
//  - a 16-bit number written in decimal, "&H" hexadecimal or "&O" octal,
//    with or without a "%" suffix, reads back as itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "core/run_failure.h"
#include "fuzz/fuzz_check.h"
#include "messages/message_number.h"

namespace {

using namemend::IntegerRounding;
using namemend::NumberFailure;
using namemend::NumberReading;
using namemend::ReadMessageNumber;
using namemend::ReadNumber;
using namemend::RoundToInteger;
using namemend::RunFailure;

constexpr std::size_t kLongestText = 254;

bool Same(const NumberReading& a, const NumberReading& b) {
  if (a.failure != b.failure) return false;
  if (a.failure != NumberFailure::None) return true;
  std::uint64_t bits_a = 0;
  std::uint64_t bits_b = 0;
  std::memcpy(&bits_a, &a.value, sizeof bits_a);
  std::memcpy(&bits_b, &b.value, sizeof bits_b);
  return bits_a == bits_b;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsDecimalForm(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() &&
         (text[at] == ' ' || text[at] == '\t' || text[at] == '\n')) {
    ++at;
  }
  return at == text.size() || text[at] != '&';
}

void CheckRounding(double value) {
  const IntegerRounding rounding = RoundToInteger(value);
  if (std::isnan(value)) {
    FUZZ_CHECK(rounding.failure == NumberFailure::Overflow);
    return;
  }
  // The nearest integer, ties to even (the default rounding mode).
  const double nearest = std::nearbyint(value);
  const bool fits = nearest >= -32768.0 && nearest <= 32767.0;
  if (!fits) {
    FUZZ_CHECK(rounding.failure == NumberFailure::Overflow);
    return;
  }
  FUZZ_CHECK(rounding.failure == NumberFailure::None);
  FUZZ_CHECK(static_cast<double>(rounding.value) == nearest);
  FUZZ_CHECK(std::fabs(static_cast<double>(rounding.value) - value) <= 0.5);
}

void CheckMessageNumber(std::string_view text, const NumberReading& reading) {
  bool failed = false;
  std::int16_t number = 0;
  try {
    number = ReadMessageNumber(text);
  } catch (const RunFailure&) {
    failed = true;
  }
  if (reading.failure != NumberFailure::None) {
    FUZZ_CHECK(failed);
    return;
  }
  const IntegerRounding rounding = RoundToInteger(reading.value);
  FUZZ_CHECK(failed == (rounding.failure != NumberFailure::None));
  if (!failed) FUZZ_CHECK(number == rounding.value);
}

std::string InBase(std::uint16_t value, unsigned base) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % base]);
    value = static_cast<std::uint16_t>(value / base);
  } while (value != 0);
  return digits;
}

void CheckReadsAs(const std::string& text, double expected) {
  const NumberReading reading = ReadNumber(text);
  FUZZ_CHECK(reading.failure == NumberFailure::None);
  FUZZ_CHECK(reading.value == expected);
}

void CheckWrittenNumbers(std::int16_t number) {
  const double expected = number;
  const auto bits = static_cast<std::uint16_t>(number);
  CheckReadsAs(std::to_string(number), expected);
  CheckReadsAs(std::to_string(number) + "%", expected);
  CheckReadsAs(std::to_string(number) + ".0", expected);
  CheckReadsAs("&H" + InBase(bits, 16), expected);
  CheckReadsAs("&h" + Lower(InBase(bits, 16)) + "%", expected);
  CheckReadsAs("&O" + InBase(bits, 8), expected);
  CheckReadsAs("&" + InBase(bits, 8), expected);
  FUZZ_CHECK(ReadMessageNumber(std::to_string(number)) == number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > kLongestText) return -1;  // not added to the corpus
  const std::string text(reinterpret_cast<const char*>(data), size);

  const NumberReading reading = ReadNumber(text);
  if (reading.failure == NumberFailure::None) {
    FUZZ_CHECK(std::isfinite(reading.value));
  }
  FUZZ_CHECK(Same(ReadNumber(Upper(text)), reading));
  FUZZ_CHECK(Same(ReadNumber(Lower(text)), reading));

  if (IsDecimalForm(text) && size < kLongestText) {
    const std::size_t digit = text.find_first_of("0123456789");
    if (digit != std::string::npos) {
      std::string spaced = text;
      spaced.insert(digit + 1, 1, ' ');
      FUZZ_CHECK(Same(ReadNumber(spaced), reading));
    }
  }

  if (reading.failure == NumberFailure::None) CheckRounding(reading.value);
  CheckMessageNumber(text, reading);

  if (size >= sizeof(double)) {
    double raw = 0.0;
    std::memcpy(&raw, data, sizeof raw);
    CheckRounding(raw);
  }
  if (size >= sizeof(std::int16_t)) {
    std::int16_t number = 0;
    std::memcpy(&number, data, sizeof number);
    CheckWrittenNumbers(number);
  }
  return 0;
}
