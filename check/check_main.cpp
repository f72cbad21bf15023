// namemend-check: shows beforehand what a run of namemend will do, changing
// nothing, and saves and puts back the name fields of a message area.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "check/area_review.h"
#include "check/check_options.h"
#include "check/check_report.h"
#include "check/check_run.h"
#include "check/dos_path_resolver.h"
#include "check/name_backup.h"
#include "host/system_host.h"

namespace {

namespace fs = std::filesystem;
using namemend::CheckOptions;

// Exit status when the tool could not do its job; 1 is left for a restore in which some files were
// refused, and for a check with warnings.
constexpr int kTrouble = 2;

// Returns the status so that callers can report and leave in one statement.
int Fail(const std::string& message) {
  std::cerr << "namemend-check: " << message << "\n";
  return kTrouble;
}

// Puts a blank before each word, the first included: {"my", "mail"} gives " my mail", and no words
// give an empty tail.
std::string CommandTailOf(const std::vector<std::string>& words) {
  std::string tail;
  for (const std::string& word : words) tail += " " + word;
  return tail;
}

// Only prepares the setting: RunCheck drives the work and calls back through path_of and
// review_area. Both share one resolver, so DOS names resolve from the same current directory in
// either case.
int Check(const CheckOptions& options) {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return Fail("the current directory cannot be read");
  std::string config_name;
  if (!options.config_file.empty()) {
    const fs::path config = fs::absolute(options.config_file, error);
    config_name = config.string();
    // A backslash is legal in a POSIX file name but separates directories in a DOS name, so such a
    // path is refused up front.
    if (error || config_name.find('\\') != std::string::npos) {
      return Fail(options.config_file + ": cannot be named on this host");
    }
    if (!fs::is_regular_file(config, error)) {
      return Fail(options.config_file + ": no such file");
    }
  }
  const auto host = namemend::MakeSystemHost(options.directory_words);
  namemend::DosPathResolver resolver(current);
  namemend::CheckSetting setting;
  // A raw pointer, and the lambdas below hold resolver by reference: host and resolver must
  // outlive the RunCheck call.
  setting.host = host.get();
  setting.config_name = config_name;
  setting.path_of = [&resolver](const std::string& dos_name) {
    return resolver.Resolve(dos_name).host_path;
  };
  setting.review_area = [&resolver](std::string_view tail) {
    return namemend::ReviewArea(tail, resolver);
  };
  const namemend::CheckRun run = namemend::RunCheck(setting);
  std::cout << (options.json ? namemend::JsonReport(run)
                             : namemend::TextReport(run));
  std::cout.flush();
  return namemend::ExitStatusOf(run);
}

// Collects all names before it opens the output file. That order matters: opening truncates, so an
// unreadable area or message file must fail first to leave an earlier names file intact.
int Save(const CheckOptions& options) {
  std::error_code error;
  const fs::path current = fs::current_path(error);
  if (error) return Fail("the current directory cannot be read");
  namemend::DosPathResolver resolver(current);
  const namemend::AreaReview area =
      namemend::ReviewArea(CommandTailOf(options.directory_words), resolver);
  // Also catches a missing directory and a tail without one, since each of those returns with
  // readable false.
  if (!area.readable) {
    return Fail("the directory " + area.dos_directory + " cannot be read");
  }
  std::vector<namemend::SavedName> names;
  std::string problem;
  if (!namemend::SaveNames(area.message_files, names, problem)) {
    return Fail(problem);
  }
  std::ofstream out(options.names_file, std::ios::binary | std::ios::trunc);
  out << namemend::FormatSavedNames(names);
  // Closing flushes the last buffer, so the test after it sees a late write error as well as a
  // failed open.
  out.close();
  if (!out) return Fail(options.names_file + ": cannot be written");
  std::cout << "saved the name fields of " << names.size()
            << " message files in " << area.host_directory << " to "
            << options.names_file << "\n";
  return 0;
}

// Parses the whole names file before touching a message file, so a malformed one changes nothing.
// After that each file is reported by itself, and one refusal makes the exit status 1.
int Restore(const CheckOptions& options) {
  std::ifstream in(options.names_file, std::ios::binary);
  if (!in) return Fail(options.names_file + ": cannot be read");
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  std::vector<namemend::SavedName> names;
  std::string problem;
  if (!namemend::ParseSavedNames(text, names, problem)) {
    return Fail(options.names_file + ": " + problem);
  }
  // No directory words are needed here: the files to write come from the saved names.
  const auto host = namemend::MakeSystemHost({});
  std::size_t restored = 0;
  std::size_t refused = 0;
  for (const namemend::RestoreResult& result :
       namemend::RestoreNames(*host, names)) {
    if (result.restored) {
      ++restored;
      std::cout << "restored " << result.path
                << (result.note.empty() ? "" : " (" + result.note + ")")
                << "\n";
    } else {
      ++refused;
      std::cout << "refused " << result.path << ": " << result.note << "\n";
    }
  }
  std::cout << restored << " restored, " << refused << " refused\n";
  return refused == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as the system gives them, in UTF-8 on every host.
  const std::vector<std::string> arguments =
      namemend::SystemArguments(argc, argv);
  const CheckOptions options = namemend::ParseCheckOptions(arguments);
  // Must be tested before mode, because the parser can set a mode along with an error.
  if (!options.error.empty()) {
    std::cerr << "namemend-check: " << options.error << "\n"
              << namemend::CheckUsage();
    return kTrouble;
  }
  // Anything thrown below ends as a message and status 2 instead of terminating the program.
  try {
    switch (options.mode) {
      case CheckOptions::Mode::Help:
        std::cout << namemend::CheckUsage();
        return 0;
      case CheckOptions::Mode::Version:
        std::cout << "namemend-check " << NAMEMEND_VERSION << "\n";
        return 0;
      case CheckOptions::Mode::Save:
        return Save(options);
      case CheckOptions::Mode::Restore:
        return Restore(options);
      case CheckOptions::Mode::Check:
        break;
    }
    return Check(options);
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
}
