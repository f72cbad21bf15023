// namemend-check: shows beforehand what a run of namemend will do, changing
// nothing, and saves and puts back the name fields of a message area.
// Every file it opens and every byte it prints go through the host, and
// every line it prints shows the bytes that came from outside (paths,
// names, the text of a file of saved names, error text) safely.
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "check/check_options.h"
#include "check/check_report.h"
#include "check/check_run.h"
#include "check/name_backup.h"
#include "check/shown_text.h"
#include "check/stream_output.h"
#include "check/whole_file.h"
#include "doslayer/portable_host.h"
#include "doslayer/thread_safety.h"
#include "host/system_host.h"
#include "namemap/name_field.h"

namespace {

using namemend::CheckOptions;

// Exit status when the tool could not do its job; 1 is left for a restore in which some files were
// refused, and for a check with warnings.
constexpr int kTrouble = 2;

struct Streams {
  namemend::StreamOutput& out;
  namemend::StreamOutput& err;
};

// Writes line and a line end to stream, every outside byte in it shown
// safely.
void WriteShownLine(namemend::StreamOutput& stream, const std::string& line) {
  stream.Write(namemend::ShownText(line) + "\n");
}

int Fail(Streams& streams, const std::string& message) {
  WriteShownLine(streams.err, "namemend-check: " + message);
  return kTrouble;
}

// Reports that memory ran out, in the system's words, after what tells
// what it stopped.
int FailForMemory(Streams& streams, namemend::HostSystem& system,
                  const std::string& what) {
  namemend::PortableHost host(system, {});
  return Fail(streams, what + ": " +
                           namemend::ErrorWords(
                               host, namemend::dos_error::kNotEnoughMemory));
}

namemend::CheckSetting SettingOf(const CheckOptions& options,
                                 namemend::HostSystem& system) {
  namemend::CheckSetting setting;
  setting.system = &system;
  setting.words = options.directoryWords;
  setting.configName = options.configFile;
  return setting;
}

// A --config file that cannot be read ends the check before it starts.
bool ConfigReadable(const CheckOptions& options, namemend::HostSystem& system,
                    Streams& streams) {
  if (options.configFile.empty()) return true;
  namemend::PortableHost host(system, {});
  std::string bytes;
  if (const std::uint16_t error =
          namemend::ReadWholeFile(host, options.configFile, bytes)) {
    Fail(streams, options.configFile +
                      ": cannot be read: " + namemend::ErrorWords(host, error));
    return false;
  }
  return true;
}

int Check(const CheckOptions& options, namemend::HostSystem& system,
          Streams& streams) {
  if (!ConfigReadable(options, system, streams)) return kTrouble;
  const namemend::CheckRun run = namemend::RunCheck(SettingOf(options, system));
  // No report is better than a wrong one.
  if (run.memoryRanOut) {
    return FailForMemory(streams, system,
                         "the check ran out of memory, so what the run "
                         "would do cannot be told");
  }
  const auto sink = [&](std::string_view text) { streams.out.Write(text); };
  if (options.json) {
    namemend::WriteJsonReport(run, sink);
  } else {
    namemend::WriteTextReport(run,
                              namemend::OutputTakesUtf8()
                                  ? namemend::Marks::Utf8
                                  : namemend::Marks::Ascii,
                              sink);
  }
  return namemend::ExitStatusOf(run);
}

// A name field as one of the run's workers saw it, kept without a heap
// block of its own (a DOS name fits a string's own room).
struct FieldSeen {
  std::string name;
  namemend::FileIdentity identity;
  std::uint64_t size = 0;
  std::size_t length = 0;
  std::array<char, namemend::kNameFieldSize> field{};
};

// The name fields the run's workers saw. Workers add to it at the same
// time: each adds to a shard picked by its thread, under the shard's own
// mutex, so that they seldom wait on each other (at 32,767 files on 8 CPUs
// one mutex for all made the save 11 to 21% slower).
class FieldsSeen {
 public:
  void Add(FieldSeen seen) {
    Shard& shard =
        shards_[std::hash<std::thread::id>{}(std::this_thread::get_id()) %
                kShards];
    const namemend::MutexLock lock(shard.mutex);
    shard.seen.push_back(std::move(seen));
  }
  // Forgets every field added so far.
  void Clear() {
    for (Shard& shard : shards_) {
      const namemend::MutexLock lock(shard.mutex);
      shard.seen.clear();
    }
  }
  // Every field added so far, in the order of their names; they are kept
  // here, and none may be added while they are used.
  std::vector<FieldSeen*> InOrderOfNames() {
    std::vector<FieldSeen*> order;
    for (Shard& shard : shards_) {
      const namemend::MutexLock lock(shard.mutex);
      for (FieldSeen& one : shard.seen) order.push_back(&one);
    }
    std::sort(order.begin(), order.end(),
              [](const FieldSeen* a, const FieldSeen* b) {
                return a->name < b->name;
              });
    return order;
  }

 private:
  static constexpr std::size_t kShards = 16;
  struct alignas(64) Shard {
    namemend::Mutex mutex;
    std::vector<FieldSeen> seen GUARDED_BY(mutex);
  };
  std::array<Shard, kShards> shards_;
};

// Why a save of what the check saw would not hold every file the run
// opens for writing, in the area it names; empty when it would.
std::string WhyNotWhole(const namemend::CheckRun& run,
                        const std::vector<namemend::SavedName>& seen,
                        namemend::HostSystem& system) {
  using namemend::Outcome;
  namemend::PortableHost host(system, {});
  if (!run.configRead) {
    return "the name map cannot be read, so the run would write nothing";
  }
  if (run.map.rejected || run.prediction.outcome == Outcome::ConfigRejected) {
    return "the name map is rejected, so the run would write nothing (mend "
           "the map, then save)";
  }
  if (run.map.trouble || run.prediction.outcome == Outcome::NotStarted) {
    return "the run would end before it scans the area, writing nothing";
  }
  if (!run.area.readable) {
    const bool missing =
        std::any_of(run.warnings.begin(), run.warnings.end(),
                    [](const namemend::CheckWarning& warning) {
                      return warning.code == namemend::WarningCode::AreaMissing;
                    });
    return "the directory " + run.area.hostDirectory +
           (missing ? " is missing" : " cannot be read") +
           ", so the run would write nothing";
  }
  if (run.prediction.outcome == Outcome::NoFiles &&
      !run.area.messageFiles.empty()) {
    return "the run's search of " + run.area.hostDirectory +
           " found no files, though it holds message files: the system "
           "stopped the search (a limit on open files or memory)";
  }
  if (run.prediction.outcome == Outcome::NoFiles) {
    return "the run finds no message files in " + run.area.hostDirectory +
           ", so it would write nothing";
  }
  if (run.prediction.outcome == Outcome::Trouble && !run.area.stoppingName) {
    return "the run would end in trouble, and what it writes before cannot "
           "be told";
  }
  for (const namemend::Refusal& refusal : run.refusals) {
    if (namemend::IsWantOfResources(refusal.error)) {
      return refusal.directory + refusal.name + " could not be opened: " +
             namemend::ErrorWords(host, refusal.error) +
             ": the system's limits stopped the check from reading every "
             "file the run opens";
    }
  }
  // Every message file the scan hands to the rewrite before any stopping
  // name was read (seen is in order of its names), or was refused to the
  // run as well.
  std::set<std::string, std::less<>> refused;
  for (const namemend::Refusal& refusal : run.refusals) {
    refused.insert(refusal.name);
  }
  const auto read = [&](const std::string& name) {
    const auto at = std::lower_bound(
        seen.begin(), seen.end(), name,
        [](const namemend::SavedName& saved, const std::string& wanted) {
          return saved.name < wanted;
        });
    return at != seen.end() && at->name == name;
  };
  const std::size_t before =
      std::min(run.area.beforeStopping, run.area.messageFiles.size());
  for (std::size_t i = 0; i < before; ++i) {
    const std::string& name = run.area.messageFiles[i];
    if (!read(name) && !refused.contains(name)) {
      return run.area.hostDirectory + name +
             ": the run opens it, but the check could not read it";
    }
  }
  return "";
}

int Save(const CheckOptions& options, namemend::HostSystem& system,
         Streams& streams) {
  if (!ConfigReadable(options, system, streams)) return kTrouble;
  FieldsSeen fieldsSeen;
  namemend::CheckSetting setting = SettingOf(options, system);
  setting.restarted = [&fieldsSeen] { fieldsSeen.Clear(); };
  setting.fieldRead = [&fieldsSeen](const namemend::SeenField& field) {
    FieldSeen seen{std::string(field.name), field.identity, field.size,
                   std::min(field.bytes.size(), namemend::kNameFieldSize)};
    std::copy_n(field.bytes.begin(), seen.length, seen.field.begin());
    fieldsSeen.Add(std::move(seen));
  };
  const namemend::CheckRun run = namemend::RunCheck(setting);
  if (run.memoryRanOut) {
    return FailForMemory(streams, system,
                         "no names were saved: the check ran out of memory");
  }
  // The run's workers saw the files in no set order: they are put in the
  // order of their names before each is made a saved name.
  const std::vector<FieldSeen*> order = fieldsSeen.InOrderOfNames();
  std::vector<namemend::SavedName> seen;
  seen.reserve(order.size());
  for (FieldSeen* one : order) {
    seen.push_back(
        namemend::SavedName{std::move(one->name),
                            one->identity,
                            one->size,
                            0,
                            std::string(one->field.data(), one->length),
                            {}});
  }
  if (const std::string why = WhyNotWhole(run, seen, system); !why.empty()) {
    return Fail(streams, "no names were saved: " + why);
  }
  // A save that leaves a file out could not put it back: none is made.
  if (const std::string* refused = namemend::RefusedName(run)) {
    return Fail(streams, *refused +
                             ": the system refuses its name, so its name "
                             "field cannot be saved; nothing was saved");
  }
  const namemend::SavedNames saved =
      namemend::SavedNamesOf(std::move(seen), run.changes,
                             run.area.dosDirectory, system.CurrentDirectory());
  namemend::PortableHost host(system, {});
  std::string words;
  // The text goes to the file in pieces as it is formed, never whole.
  const std::uint16_t error = namemend::WriteNewFile(
      host, options.namesFile,
      [&saved](const std::function<void(std::string_view)>& part) {
        namemend::FormatSavedNames(saved, part);
      },
      options.force, words);
  if (error == namemend::dos_error::kFileExists) {
    return Fail(streams, options.namesFile +
                             ": exists already (--force writes over it)");
  }
  if (error != 0) {
    return Fail(streams, options.namesFile + ": cannot be written: " + words +
                             "; nothing was saved");
  }
  WriteShownLine(streams.out,
                 "saved the name fields of " +
                     std::to_string(saved.names.size()) + " message files in " +
                     run.area.hostDirectory + " to " + options.namesFile);
  if (run.area.stoppingName) {
    WriteShownLine(streams.out, "the run will stop at " +
                                    run.area.hostDirectory +
                                    *run.area.stoppingName +
                                    ": the files after it are not saved");
  }
  return 0;
}

int Restore(const CheckOptions& options, namemend::HostSystem& system,
            Streams& streams) {
  namemend::PortableHost host(system, {});
  namemend::SavedNames saved;
  std::uint16_t error = 0;
  std::string problem;
  if (!namemend::ReadSavedNamesFile(host, options.namesFile, saved, error,
                                    problem)) {
    if (error != 0) {
      return Fail(streams, options.namesFile + ": cannot be read: " +
                               namemend::ErrorWords(host, error));
    }
    return Fail(streams,
                options.namesFile + ": " + problem + "; nothing was written");
  }
  if (const std::string past = namemend::PastAStoppingName(host, saved);
      !past.empty()) {
    return Fail(streams,
                options.namesFile + ": " + past + "; nothing was written");
  }
  if (!saved.endChecked) {
    WriteShownLine(streams.err,
                   "namemend-check: note: " + options.namesFile +
                       " is of format 2, whose end cannot be checked: a "
                       "file cut short restores only what it holds");
  }
  std::size_t restored = 0;
  std::size_t unchanged = 0;
  std::size_t refused = 0;
  using Outcome = namemend::RestoreResult::Outcome;
  for (const namemend::RestoreResult& result :
       namemend::RestoreNames(host, saved, options.force)) {
    switch (result.outcome) {
      case Outcome::Restored:
        ++restored;
        if (!options.quiet)
          WriteShownLine(streams.out, "restored " + result.name);
        break;
      case Outcome::Unchanged:
        ++unchanged;
        break;
      case Outcome::Refused:
        ++refused;
        WriteShownLine(streams.out,
                       "refused " + result.name + ": " + result.note);
        break;
    }
  }
  WriteShownLine(streams.out, std::to_string(restored) + " restored, " +
                                  std::to_string(unchanged) + " unchanged, " +
                                  std::to_string(refused) + " refused");
  return refused == 0 ? 0 : 1;
}

int Main(const std::vector<std::string>& arguments,
         namemend::HostSystem& system, Streams& streams) {
  const CheckOptions options = namemend::ParseCheckOptions(arguments);
  if (!options.error.empty()) {
    Fail(streams, options.error);
    streams.err.Write(namemend::CheckUsage());
    return kTrouble;
  }
  switch (options.mode) {
    case CheckOptions::Mode::Help:
      streams.out.Write(namemend::CheckUsage());
      return 0;
    case CheckOptions::Mode::Version:
      streams.out.Write(std::string("namemend-check ") + NAMEMEND_VERSION +
                        "\n");
      return 0;
    case CheckOptions::Mode::Save:
      return Save(options, system, streams);
    case CheckOptions::Mode::Restore:
      return Restore(options, system, streams);
    case CheckOptions::Mode::Check:
      break;
  }
  return Check(options, system, streams);
}

}  // namespace

int main(int argc, char** argv) {
  // The arguments as the system gives them, in UTF-8 on every host.
  const std::vector<std::string> arguments =
      namemend::SystemArguments(argc, argv);
  const std::unique_ptr<namemend::HostSystem> system =
      namemend::MakeHostSystem();
  namemend::StreamOutput out(*system, 1);
  namemend::StreamOutput err(*system, 2);
  Streams streams{out, err};
  int status = kTrouble;
  try {
    status = Main(arguments, *system, streams);
  } catch (const std::bad_alloc&) {
    status =
        FailForMemory(streams, *system, "ran out of memory before it finished");
  } catch (const std::exception& failure) {
    status = Fail(streams, failure.what());
  }
  // A report that did not all reach standard output is no report: the
  // failure is said where it still can be, and the status tells it.
  out.Flush();
  if (out.failed()) {
    status = Fail(streams,
                  "standard output cannot be written: " + out.FailureWords());
  }
  err.Flush();
  if (err.failed()) status = kTrouble;
  return status;
}
