// The command line of namemend-check: its options, then the words namemend
// itself would get.
#ifndef NAMEMEND_CHECK_CHECK_OPTIONS_H_
#define NAMEMEND_CHECK_CHECK_OPTIONS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace namemend {

struct CheckOptions {
  enum class Mode : std::uint8_t { Check, Save, Restore, Help, Version };
  Mode mode = Mode::Check;
  bool json = false;
  bool force = false;      // save over a file; restore a changed field
  std::string configFile;  // empty: NAMEMEND.CFG in the current directory
  std::string namesFile;   // the file of saved names
  std::vector<std::string> directoryWords;  // as namemend would get them
  std::string error;  // not empty when the command line is wrong
};

// Reads the arguments (the program's name left out). Options come first;
// the first word that is no option, or "--", ends them.
CheckOptions ParseCheckOptions(const std::vector<std::string>& arguments);

// The usage text, as --help prints it.
std::string CheckUsage();

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_OPTIONS_H_
