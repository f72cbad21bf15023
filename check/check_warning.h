// What namemend-check warns about: a table of every warning it can give
// (its code, severity, text and meaning), and Raise, which adds one. A
// warning keeps its facts as they came from outside; its text, with every
// outside byte shown safely, is made only when the report is written.
#ifndef NAMEMEND_CHECK_CHECK_WARNING_H_
#define NAMEMEND_CHECK_CHECK_WARNING_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/shown_text.h"

namespace namemend {

enum class WarningCode : std::uint8_t {
  // The name map.
  ByteOrderMark,
  LfMerge,
  LfLineEnd,
  EmptyLine,
  EmptyEntry,
  NoEquals,
  CommentLike,
  TrailingBlanks,
  EntryTooLong,
  LongReplacement,
  ReplacementCutSplitsCharacter,
  LongMatch,
  EmptyMatch,
  SelfMap,
  DuplicateMatch,
  // The name map against the names in the area.
  UnmatchedEntry,
  ReversedEntry,
  ReversedMap,
  AppliedOrReversed,
  BlankNearMiss,
  CaseNearMiss,
  NothingToChange,
  // The area.
  ConfigUnreadable,
  NoDirectory,
  AreaMissing,
  AreaUnreadable,
  CaseTwins,
  Link,
  NotRegular,
  InvisibleName,
  StoppingName,
  // The run.
  Locked,
  ReadOnly,
  Skipped,
  Trouble,
  NoFiles,
};

enum class Severity : std::uint8_t {
  Note,      // worth knowing; the exit status stays 0
  Warning,   // the run will not do all that the map seems to ask: status 1
  StopsRun,  // the run will not do its job: status 2
};

// What a warning's text is made of, as it came from outside. Each row of
// the table uses the fields it needs.
struct WarningFacts {
  int line = 0;       // the line of NAMEMEND.CFG it concerns; 0: none
  int otherLine = 0;  // a second line (where merged lines end, where a
                      // match name was first given)
  std::string path;   // the host path it concerns; empty: none
  std::string name;   // the name, entry or file it is about
  std::string other;  // a second name
  std::vector<std::string> names;  // names it lists
  std::uint64_t count = 0;         // a count, a length or a DOS error
  std::string words;  // the system's words for that DOS error, if known
  bool flag = false;  // a yes or no its text turns on
};

// The facts of a warning about a name (a file, a directory, the map's
// file) at a host path.
WarningFacts FactsAbout(std::string name, std::string path);

struct CheckWarning {
  WarningCode code = WarningCode::Trouble;
  WarningFacts facts;
};

// One row of the table.
struct WarningKind {
  WarningCode code;
  std::string_view word;  // the stable code that reports and scripts read
  Severity severity;
  // Its meaning, word for word as the manual page's list of codes gives it.
  std::string_view meaning;
  // Makes its text from its facts, showing every outside byte with
  // ShownName or ShownText under the marks given.
  std::string (*text)(const WarningFacts& facts, Marks marks);
};

// Every row, in the order of WarningCode.
std::span<const WarningKind> WarningKinds();
const WarningKind& KindOf(WarningCode code);

// Adds a warning to warnings; the only way one is made.
void Raise(std::vector<CheckWarning>& warnings, WarningCode code,
           WarningFacts facts = {});

std::string_view CodeWord(WarningCode code);
Severity SeverityOf(const CheckWarning& warning);
// The stable word of a severity: "note", "warning" or "stops-run".
std::string_view SeverityWord(Severity severity);

// The warning's text for a reader, without its line number, every outside
// byte shown safely.
std::string WarningText(const CheckWarning& warning, Marks marks);

// The pieces of the warning's text that a report must not break when it
// wraps the text: its names and paths, the command it suggests and the
// run's texts it quotes, each as shown under the marks given.
std::vector<std::string> ShownFacts(const CheckWarning& warning, Marks marks);

// The severity of the gravest warning; a note when there are none.
Severity GravestOf(const std::vector<CheckWarning>& warnings);

// A file name or path written so that a POSIX shell reads it as one word
// and a command never as an option: as it is when it holds only letters,
// digits and "._/+-,=@%:", else in single quotes; after "./" when it
// starts with "-".
std::string ShellWord(std::string_view text);

// text as one word of PowerShell, in single quotes.
std::string PowerShellWord(std::string_view text);

// The PowerShell line and the POSIX shell command that give every line of
// the map file a CR LF end (an LF with any CRs before it becomes CR LF)
// and drop its lines of blanks and tabs alone; no other byte changes.
std::string PowerShellLineEndCommand(std::string_view file);
std::string SedLineEndCommand(std::string_view file);

// The one of them for the user's shell, as the line-end warnings suggest.
std::string LineEndCommand(std::string_view file);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_CHECK_WARNING_H_
