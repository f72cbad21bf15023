/*
 * Turns the words of the command line into a CheckOptions in two stages: one pass that records
 * options and collects directory words, then a chain of checks on which options go together. The
 * pass returns at once on help, version, an unknown option or a missing value, so the second stage
 * sees only lines that were read to their end. Wrong input is reported in the error text, which a
 * caller has to look at before it uses the other fields.
 */
#include "check/check_options.h"

#include <cstdint>
#include <string_view>

namespace namemend {

std::string CheckUsage() {
  return "Usage: namemend-check [--config FILE] [--json] [--] DIR...\n"
         "       namemend-check [--config FILE] [--force] [--quiet]\n"
         "                      --save-names FILE DIR...\n"
         "       namemend-check [--force] [--quiet] --restore-names FILE\n"
         "Shows what \"namemend DIR...\" will do, changing nothing; saves the\n"
         "name fields of a message area and puts them back.\n"
         "\n"
         "  --config FILE         read FILE as if it were NAMEMEND.CFG\n"
         "  --json                the report as one JSON object\n"
         "  --save-names FILE     save every message file's name field\n"
         "  --restore-names FILE  write the saved name fields back\n"
         "  --force               save over an existing FILE; restore fields\n"
         "                        that someone else changed since the save\n"
         "  -q, --quiet           with a save or a restore, print only the\n"
         "                        count and the refusals\n"
         "  -h, --help            show this help and exit\n"
         "  --version             show the version and exit\n"
         "  --                    end of options: a DIR word named like an\n"
         "                        option goes after it\n"
         "Options may come before or after the DIR words.\n"
         "\n"
         "Exit status: 0 when the run will do its work and nothing is warned,\n"
         "1 when there are warnings, 2 when the run will not do its job or\n"
         "the check could not run.\n";
}

CheckOptions ParseCheckOptions(const std::vector<std::string>& arguments) {
  CheckOptions options;
  // Kept apart from options.mode, which can hold one mode only: both flags may be set by one line,
  // and that has to be noticed below.
  bool save = false;
  bool restore = false;
  // Shared with valueOf, which moves it past a value word, and read after the loop to find where
  // the remaining directory words begin.
  std::size_t i = 0;
  // Sets value from "--name=value" or from the next word; false, with the
  // error set, when there is no next word.
  const auto valueOf = [&](std::string_view word, std::string_view name,
                           std::string& value) {
    // For "--config=a.cfg" the name is 8 long, word[8] is '=' and the value starts at 9.
    // "--save-names=" gives an empty value and still succeeds here.
    if (word.size() > name.size() && word[name.size()] == '=') {
      value = word.substr(name.size() + 1);
      return true;
    }
    if (i + 1 >= arguments.size()) {
      options.error = std::string(name) + " needs a file name";
      return false;
    }
    // Leaves i on the value, so the loop's own ++i goes on to the word after it.
    value = arguments[++i];
    return true;
  };
  const auto isOption = [](std::string_view word, std::string_view name) {
    // The '=' is required after a longer match, so "--configure" is not taken for "--config" but
    // ends up as an unknown option.
    return word == name ||
           (word.starts_with(name) && word.size() > name.size() &&
            word[name.size()] == '=');
  };
  for (; i < arguments.size(); ++i) {
    const std::string_view word = arguments[i];
    if (word == "--") {
      ++i;
      break;
    }
    // The length is tested first, so word[0] is not read from an empty word; an empty word counts
    // as a directory word.
    if (word.size() < 2 || word[0] != '-') {
      options.directoryWords.emplace_back(word);
      continue;
    }
    // Later words are not looked at, so "--help --bogus" is still a request for help.
    if (word == "--help" || word == "-h") {
      options.mode = CheckOptions::Mode::Help;
      return options;
    }
    if (word == "--version") {
      options.mode = CheckOptions::Mode::Version;
      return options;
    }
    if (word == "--json") {
      options.json = true;
    } else if (word == "--force") {
      options.force = true;
    } else if (word == "--quiet" || word == "-q") {
      options.quiet = true;
    } else if (isOption(word, "--config")) {
      if (!valueOf(word, "--config", options.configFile)) return options;
    } else if (isOption(word, "--save-names")) {
      if (!valueOf(word, "--save-names", options.namesFile)) return options;
      save = true;
    } else if (isOption(word, "--restore-names")) {
      if (!valueOf(word, "--restore-names", options.namesFile)) {
        return options;
      }
      restore = true;
    } else {
      options.error = "unknown option " + std::string(word) +
                      " (a directory named like an option goes after --)";
      return options;
    }
  }
  // Adds what follows "--". Without a "--" the loop ended with i at the size, and nothing is
  // added.
  options.directoryWords.insert(options.directoryWords.end(),
                                arguments.begin() + static_cast<long>(i),
                                arguments.end());
  // The first rule broken gives the message, so the order counts: "--save-names=" without a
  // directory is told about the directory, not about the empty name.
  if (save && restore) {
    options.error = "--save-names and --restore-names do not go together";
  } else if ((save || restore) && options.json) {
    options.error = "--json goes with a check only";
  } else if (restore && !options.configFile.empty()) {
    options.error = "--config goes with a check or a save";
  } else if (!save && !restore && options.force) {
    options.error = "--force goes with a save or a restore";
  } else if (!save && !restore && options.quiet) {
    options.error = "--quiet goes with a save or a restore";
  } else if (save && options.directoryWords.empty()) {
    options.error = "--save-names needs a directory";
  } else if (restore && !options.directoryWords.empty()) {
    options.error = "--restore-names takes no directory";
  } else if (options.namesFile.empty() && (save || restore)) {
    options.error = "the names file needs a name";
  }
  // Set even beside an error; with both flags it says Save, but error is then set too.
  options.mode = save      ? CheckOptions::Mode::Save
                 : restore ? CheckOptions::Mode::Restore
                           : CheckOptions::Mode::Check;
  return options;
}

}  // namespace namemend
