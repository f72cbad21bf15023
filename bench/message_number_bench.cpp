// Times the reading of message numbers: a mix of base names as a directory
// search returns them, the message numbers of the base names 1 to 32767 (an
// area's usual names), and long decimal texts that go through the full
// digit path. Prints the best and the median time per reading over several
// rounds; exits 1 when a reading gives an unexpected result.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "messages/message_number.h"

namespace {

using namemend::NumberFailure;
using namemend::ReadMessageNumber;
using namemend::ReadNumber;
using namemend::RoundToInteger;

constexpr int kRounds = 9;
constexpr int kReadingsPerRound = 2'000'000;

// Base names of a message area: mostly plain numbers, some that are not.
const std::string_view kBaseNames[] = {
    "1",      "12",  "123", "1234", "12345", "007",   "32767",
    "README", "ABC", "0",   "&H1F", "2D4",   "12E-1", "99",
    "4711",   "-5",  "12%", "&O17", "10000", "8",
};

// Sums the message numbers so that the work cannot be left out.
long ReadAll(const std::vector<std::string_view>& texts, int readings) {
  long sum = 0;
  const std::size_t count = texts.size();
  for (int i = 0; i < readings; ++i) {
    const namemend::NumberReading reading = ReadNumber(texts[i % count]);
    const namemend::IntegerRounding number = RoundToInteger(reading.value);
    sum += number.value;
  }
  return sum;
}

// The sum of the message numbers of the base names.
long NumberAll(const std::vector<std::string_view>& texts, int readings) {
  long sum = 0;
  const std::size_t count = texts.size();
  for (int i = 0; i < readings; ++i) {
    sum += ReadMessageNumber(texts[static_cast<std::size_t>(i) % count]);
  }
  return sum;
}

// Nanoseconds per reading: best and median of kRounds rounds.
void TimeReadings(const char* label, const std::vector<std::string_view>& texts,
                  int readings,
                  long (*readAll)(const std::vector<std::string_view>&,
                                  int) = ReadAll) {
  std::vector<double> perReading;
  long checksum = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    checksum += readAll(texts, readings);
    const auto stop = std::chrono::steady_clock::now();
    perReading.push_back(
        std::chrono::duration<double, std::nano>(stop - start).count() /
        readings);
  }
  std::sort(perReading.begin(), perReading.end());
  std::printf("%-34s best %6.1f ns  median %6.1f ns  (checksum %ld)\n", label,
              perReading.front(), perReading[perReading.size() / 2], checksum);
}

bool Check(std::string_view text, double value) {
  const namemend::NumberReading reading = ReadNumber(text);
  if (reading.failure == NumberFailure::None && reading.value == value) {
    return true;
  }
  std::printf("unexpected reading of \"%.*s\"\n", static_cast<int>(text.size()),
              text.data());
  return false;
}

}  // namespace

int main() {
  const std::string longDecimal =
      "1234567890123456789012345678." + std::string(200, '9') + "E-24";
  const std::string longBlanks = "1" + std::string(250, ' ') + "2";
  if (!Check("4711", 4711) || !Check("&H1F", 31) || !Check(longBlanks, 12) ||
      !Check("1.20524704828725715", 0x1.348b120ffe8a9p+0)) {
    return 1;
  }

  const std::vector<std::string_view> baseNames(std::begin(kBaseNames),
                                                std::end(kBaseNames));
  TimeReadings("base names (8 characters at most)", baseNames,
               kReadingsPerRound);
  std::vector<std::string> numbered;
  for (int n = 1; n <= 32767; ++n) numbered.push_back(std::to_string(n));
  const std::vector<std::string_view> numberedNames(numbered.begin(),
                                                    numbered.end());
  TimeReadings("message numbers of 1 to 32767", numberedNames,
               kReadingsPerRound, NumberAll);
  TimeReadings("255-character decimal text", {longDecimal},
               kReadingsPerRound / 10);
  TimeReadings("255-character text of blanks", {longBlanks},
               kReadingsPerRound / 10);
  return 0;
}
