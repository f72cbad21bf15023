// Names for the cases of a table of test cases, made from the bytes a case
// holds: short, of letters, digits and underscores only (as a test name
// must be), and the same in every build. It needs no test framework.
#ifndef NAMEMEND_TESTING_CASE_NAME_H_
#define NAMEMEND_TESTING_CASE_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace namemend {

// The longest spelling of the bytes that a case name keeps.
constexpr std::size_t kCaseNameSpelling = 48;

// Returns the bytes spelled out, then an underscore and the case's index
// (which keeps the names of two cases apart where their spellings are
// alike or cut short): a letter or a digit stands for itself, a blank for
// an underscore, a control or a sign for its name ("Cr", "Eq",
// "Underscore"), any other byte for "0x" and its two hex digits; a run of
// three or more of one byte is its spelling, "Times" and the count.
// "A=B\r\n   " at index 11 gives "AEqBCrLf_Times3_11". An empty text is
// spelled "Empty".
std::string CaseName(std::string_view bytes, std::size_t index);

// The same for a list of words: their spellings joined by underscores.
std::string CaseName(const std::vector<std::string>& words, std::size_t index);

}  // namespace namemend

#endif  // NAMEMEND_TESTING_CASE_NAME_H_
