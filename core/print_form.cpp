#include "core/print_form.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace namemend {
namespace {

// Significant digits of the print form; from 10^7 on it is in exponent form.
constexpr int kSignificantDigits = 7;
constexpr int kLowestFixedExponent = -2;

// Decimal digits, least significant first, of a whole number.
using Digits = std::vector<std::uint8_t>;

Digits DigitsOf(std::uint32_t number) {
  Digits digits;
  do {
    digits.push_back(static_cast<std::uint8_t>(number % 10));
    number /= 10;
  } while (number != 0);
  return digits;
}

void MultiplyBy(Digits& digits, unsigned factor) {
  unsigned carry = 0;
  for (std::uint8_t& digit : digits) {
    const unsigned product = digit * factor + carry;
    digit = static_cast<std::uint8_t>(product % 10);
    carry = product / 10;
  }
  while (carry != 0) {
    digits.push_back(static_cast<std::uint8_t>(carry % 10));
    carry /= 10;
  }
}

// The exact decimal value of a finite, nonzero magnitude: its digits, most
// significant first, and the power of ten of the first digit.
struct ExactDecimal {
  std::string digits;
  int exponent = 0;
};

ExactDecimal ExactDecimalOf(std::uint32_t mantissa, int binaryExponent) {
  Digits digits = DigitsOf(mantissa);
  int shift = 0;  // the value is digits * 10^shift
  if (binaryExponent >= 0) {
    for (int i = 0; i < binaryExponent; ++i) MultiplyBy(digits, 2);
  } else {
    // m * 2^-k = m * 5^k / 10^k.
    for (int i = 0; i < -binaryExponent; ++i) MultiplyBy(digits, 5);
    shift = binaryExponent;
  }
  ExactDecimal exact;
  exact.digits.reserve(digits.size());
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    exact.digits.push_back(static_cast<char>('0' + *it));
  }
  exact.exponent = static_cast<int>(digits.size()) - 1 + shift;
  return exact;
}

// Rounds to the significant digits, half up on the exact value, and drops
// trailing zeros (at least one digit stays).
void RoundToSignificant(ExactDecimal& value) {
  std::string& digits = value.digits;
  if (digits.size() > static_cast<std::size_t>(kSignificantDigits)) {
    const bool roundUp = digits[kSignificantDigits] >= '5';
    digits.resize(kSignificantDigits);
    if (roundUp) {
      int at = kSignificantDigits - 1;
      while (at >= 0 && digits[at] == '9') digits[at--] = '0';
      if (at >= 0) {
        ++digits[at];
      } else {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++value.exponent;
      }
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

std::string FixedForm(const ExactDecimal& value) {
  const std::string& digits = value.digits;
  std::string text;
  if (value.exponent < 0) {
    text.assign("0.");
    text.append(static_cast<std::size_t>(-value.exponent - 1), '0');
    text.append(digits);
    return text;
  }
  const auto wholeLength = static_cast<std::size_t>(value.exponent) + 1;
  if (digits.size() <= wholeLength) {
    text.assign(digits);
    text.append(wholeLength - digits.size(), '0');
    return text;
  }
  text.assign(digits, 0, wholeLength);
  text.push_back('.');
  text.append(digits, wholeLength);
  return text;
}

std::string ExponentForm(const ExactDecimal& value) {
  std::string text(1, value.digits[0]);
  if (value.digits.size() > 1) {
    text.push_back('.');
    text.append(value.digits, 1);
  }
  text += value.exponent < 0 ? "E-" : "E+";
  const int magnitude = value.exponent < 0 ? -value.exponent : value.exponent;
  if (magnitude < 10) text += '0';
  text += std::to_string(magnitude);
  return text;
}

}  // namespace

std::string SinglePrintForm(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t exponentField = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  if (exponentField == 0xFF) {
    if (fraction != 0) return " NAN";
    return negative ? "-INF" : " INF";
  }
  const std::uint32_t mantissa =
      exponentField == 0 ? fraction : (fraction | 0x800000);
  if (mantissa == 0) return " 0";  // both zeros have a blank sign place
  const int binaryExponent =
      exponentField == 0 ? -149 : static_cast<int>(exponentField) - 150;

  ExactDecimal decimal = ExactDecimalOf(mantissa, binaryExponent);
  RoundToSignificant(decimal);
  const bool fixed = decimal.exponent < kSignificantDigits &&
                     decimal.exponent >= kLowestFixedExponent;
  std::string text(1, negative ? '-' : ' ');
  text.append(fixed ? FixedForm(decimal) : ExponentForm(decimal));
  return text;
}

}  // namespace namemend
