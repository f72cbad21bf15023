/*
 * Spells bytes one after another into text that a test name may hold, folding longer runs of one
 * byte into a count. Both forms of CaseName build the whole spelling first and pass it to
 * WithIndex, which cuts it and only then adds the index. The index therefore survives whole
 * however long the input is.
 */
#include "testing/case_name.h"

#include <array>
#include <utility>

namespace namemend {
namespace {

constexpr std::array<std::pair<char, const char*>, 27> kSpelledBytes{{
    {' ', "_"},        {'\r', "Cr"},        {'\n', "Lf"},
    {'\t', "Tab"},     {'\0', "Nul"},       {'=', "Eq"},
    {',', "Comma"},    {'"', "Quote"},      {'\'', "Apostrophe"},
    {'-', "Dash"},     {'_', "Underscore"}, {'.', "Dot"},
    {'/', "Slash"},    {'\\', "Backslash"}, {'*', "Star"},
    {'$', "Dollar"},   {'#', "Hash"},       {';', "Semicolon"},
    {':', "Colon"},    {'?', "Question"},   {'!', "Bang"},
    {'(', "Open"},     {')', "Close"},      {'\a', "Bel"},
    {'`', "Backtick"}, {'\x1A', "CtrlZ"},   {'\x1B', "Esc"},
}};

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

std::string SpellingOf(char c) {
  if (IsLetterOrDigit(c)) return std::string(1, c);
  for (const auto& [byte, name] : kSpelledBytes) {
    if (byte == c) return name;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  // Without the cast a byte above 0x7F could be negative and index outside kDigits. 0xC3 gives
  // digits 12 and 3, so "0xC3".
  const auto value = static_cast<unsigned char>(c);
  return std::string("0x") + kDigits[value >> 4] + kDigits[value & 0xF];
}

std::string Spelling(std::string_view bytes) {
  if (bytes.empty()) return "Empty";
  std::string spelled;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t run = 1;
    while (at + run < bytes.size() && bytes[at + run] == bytes[at]) ++run;
    spelled += SpellingOf(bytes[at]);
    // A run of two is spelled byte by byte: "xx" adds "x", moves on by one, then finds a run of
    // one.
    if (run >= 3) {
      spelled += "Times" + std::to_string(run);
      at += run;
    } else {
      ++at;
    }
  }
  return spelled;
}

std::string WithIndex(std::string spelled, std::size_t index) {
  if (spelled.size() > kCaseNameSpelling) spelled.resize(kCaseNameSpelling);
  return spelled + "_" + std::to_string(index);
}

}  // namespace

std::string CaseName(std::string_view bytes, std::size_t index) {
  return WithIndex(Spelling(bytes), index);
}

std::string CaseName(const std::vector<std::string>& words, std::size_t index) {
  std::string spelled;
  for (const std::string& word : words) {
    // An empty word is spelled "Empty", so spelled is empty only before the first word.
    if (!spelled.empty()) spelled += '_';
    spelled += Spelling(word);
  }
  return WithIndex(spelled.empty() ? "Empty" : spelled, index);
}

}  // namespace namemend
