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
  bool force = false;  // save over a file; restore a changed field
  bool quiet = false;  // a save or restore prints only its count and refusals
  std::string configFile;  // empty: NAMEMEND.CFG in the current directory
  std::string namesFile;   // the file of saved names
  std::vector<std::string> directoryWords;  // as namemend would get them
  std::string error;  // not empty when the command line is wrong
};

// Parses the arguments, without the program's name. Before "--", options
// may stand anywhere among the directory words, and every word that starts
// with "-" (other than "-" itself) is an option; after it, every word is a
// directory word.
CheckOptions ParseCheckOptions(const std::vector<std::string>& arguments);

// The usage text, as --help prints it.
std::string CheckUsage();

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_OPTIONS_H_
