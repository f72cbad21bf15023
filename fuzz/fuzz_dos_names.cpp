// Fuzzes the DOS name rules: the validity of a name, wildcard matching, the
// case-blind comparison and the spelling of a DOS name as a host path. The
// input is split at its first NUL into a name and a pattern (without a NUL
// the whole input is both). What must hold:
//  - a valid name matches "*.*", "????????.???" and itself, in either
//    letter case; "*.MSG" matches it exactly when its extension is MSG in
//    some letter case;
//  - matching is blind to ASCII letter case on both sides, and a pattern
//    read once matches as the pattern read each time;
//  - EqualsIgnoringAsciiCase is equality of the capitalised texts;
//  - the host path of a name keeps every byte of its components, in order,
//    with "/" alone between them; only a drive other than C: is refused.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "doslayer/dos_names.h"
#include "fuzz/fuzz_check.h"
#include "host/posix/posix_path_resolver.h"

namespace {

using namemend::AsciiUpper;
using namemend::DosPattern;
using namemend::EqualsIgnoringAsciiCase;
using namemend::ExactHostPath;
using namemend::IsValidDosName;
using namemend::MatchesDosPattern;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void CheckValidName(std::string_view name) {
  FUZZ_CHECK(!name.empty() && name.size() <= 12);
  FUZZ_CHECK(MatchesDosPattern(name, "*.*"));
  FUZZ_CHECK(MatchesDosPattern(name, "????????.???"));
  FUZZ_CHECK(MatchesDosPattern(name, name));
  FUZZ_CHECK(MatchesDosPattern(name, Lower(name)));
  FUZZ_CHECK(MatchesDosPattern(Lower(name), Upper(name)));
  const std::size_t dot = name.find('.');
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  FUZZ_CHECK(MatchesDosPattern(name, "*.MSG") ==
             EqualsIgnoringAsciiCase(extension, "MSG"));
  FUZZ_CHECK(MatchesDosPattern(name, "*") == extension.empty());
}

void CheckMatching(std::string_view name, std::string_view pattern) {
  const bool matches = MatchesDosPattern(name, pattern);
  FUZZ_CHECK(DosPattern(pattern).Matches(name) == matches);
  FUZZ_CHECK(MatchesDosPattern(Upper(name), pattern) == matches);
  FUZZ_CHECK(MatchesDosPattern(Lower(name), pattern) == matches);
  FUZZ_CHECK(MatchesDosPattern(name, Upper(pattern)) == matches);
  FUZZ_CHECK(MatchesDosPattern(name, Lower(pattern)) == matches);
}

void CheckCaseBlindEquality(std::string_view a, std::string_view b) {
  const bool equal = EqualsIgnoringAsciiCase(a, b);
  FUZZ_CHECK(equal == (Upper(a) == Upper(b)));
  FUZZ_CHECK(EqualsIgnoringAsciiCase(b, a) == equal);
  FUZZ_CHECK(EqualsIgnoringAsciiCase(a, Lower(a)));
}

void CheckHostPath(std::string_view name) {
  std::string host_path = "stale";
  const std::uint16_t error = ExactHostPath(name, host_path);
  std::string_view rest = name;
  if (name.size() >= 2 && name[1] == ':') {
    const char drive = AsciiUpper(name[0]);
    if (drive >= 'A' && drive <= 'Z') {
      FUZZ_CHECK(error == (drive == 'C' ? 0 : 3));
      if (drive != 'C') return;
      rest.remove_prefix(2);
      FUZZ_CHECK(host_path.front() == '/');
    }
  }
  FUZZ_CHECK(error == 0);
  FUZZ_CHECK(!host_path.empty());
  FUZZ_CHECK(host_path.size() <= (name.empty() ? 1 : name.size()));
  FUZZ_CHECK(host_path.find('\\') == std::string::npos);
  FUZZ_CHECK(host_path.find("//") == std::string::npos);
  if (!rest.empty() && IsSeparator(rest.front())) {
    FUZZ_CHECK(host_path.front() == '/');
  }
  // Every byte of every component, in order, and nothing else.
  std::string name_bytes;
  for (const char c : rest) {
    if (!IsSeparator(c)) name_bytes.push_back(c);
  }
  std::string path_bytes;
  for (const char c : host_path) {
    if (c != '/') path_bytes.push_back(c);
  }
  if (name_bytes.empty()) {
    FUZZ_CHECK(path_bytes.empty() || path_bytes == ".");
  } else {
    FUZZ_CHECK(path_bytes == name_bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string_view name = input.substr(0, nul);
  const std::string_view pattern =
      nul == std::string_view::npos ? input : input.substr(nul + 1);

  if (IsValidDosName(name)) CheckValidName(name);
  if (IsValidDosName(pattern)) CheckValidName(pattern);
  CheckMatching(name, pattern);
  CheckMatching(pattern, name);
  CheckCaseBlindEquality(name, pattern);
  CheckHostPath(name);
  return 0;
}
