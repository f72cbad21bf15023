/*
 * Turns warning codes, and the facts gathered about them, into the words, severities and sentences
 * that a check reports. One constant table pairs a code with its word, its severity, a general
 * description and a function that builds the text from a WarningFacts; KindOf finds the row, and
 * CodeWord, SeverityOf and WarningText go through it. A caller fills a WarningFacts, hands it to
 * Raise, which appends it to the caller's list, and later asks for the text, the gravest severity
 * or the quoted pieces. What a field such as count, flag or other means depends on the code, so
 * the code that fills the facts and the row that reads them must agree. The line end warnings also
 * carry a command, quoted for the user's shell, that converts the map.
 */
#include "check/check_warning.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/run.h"
#include "host/system_host.h"
#include "messages/message_scan.h"
#include "namemap/config_reader.h"

namespace namemend {
namespace {

using Facts = WarningFacts;

// Begins with a space because the rows join it straight onto their subject. It is a string_view,
// which has no + with a literal, so they wrap it in std::string first.
constexpr std::string_view kRejects =
    " holds no \"=\": namemend rejects the whole map";

std::string Number(std::uint64_t value) { return std::to_string(value); }

// A text of the run's transcript as a warning quotes it.
std::string InQuotes(std::string_view text) {
  // Adds the quotes and nothing else: a quote inside the text is not escaped, so this suits the
  // fixed texts of the transcript.
  return "\"" + std::string(text) + "\"";
}

// The rows and ShownFacts both take the quoted trouble text from here, so the piece that
// ShownFacts lists is byte for byte the one in the sentence.
std::string TroubleEnding() { return InQuotes(kTroubleText); }

// The system's words for the DOS error that facts.count holds, then its
// number: "No such file or directory (DOS error 2)".
std::string ErrorWords(const WarningFacts& facts) {
  // Here count is an error number, not a quantity. With no system words the result is the bare
  // code, such as "DOS error 5", without parentheses.
  const std::string code = "DOS error " + Number(facts.count);
  return facts.words.empty() ? code
                             : ShownText(facts.words) + " (" + code + ")";
}

// Only exactly 1 takes the singular, so a count of 0 reads "0 messages".
std::string Messages(std::uint64_t count) {
  return Number(count) + (count == 1 ? " message" : " messages");
}

// "1 message holds", "2 messages hold".
std::string MessagesHold(std::uint64_t count) {
  // The verb goes the other way from the noun: the "s" is on "holds" for one message and on
  // "messages" otherwise.
  return Messages(count) + (count == 1 ? " holds" : " hold");
}

std::string Files(std::uint64_t count) {
  return Number(count) + (count == 1 ? " file" : " files");
}

}  // namespace

// The first expression turns the run of CRs at a line's end, even an empty run, into exactly one:
// "a=b" and "a=b" with two CRs both end in a single CR before the LF. A file that is already right
// stays the same, so the command can be run twice. The second expression looks for that CR, so it
// must come after the first; in the other order a blank line that ends in a bare LF would be kept.
std::string SedLineEndCommand(std::string_view file) {
  // A line of blanks alone, once it ends in CR LF, would be an empty line
  // that rejects the map (or, after the last line end, the trouble
  // ending): the command drops such lines too.
  return "sed -i -e 's/\\r*$/\\r/' -e '/^[ \\t]*\\r$/d' " + ShellWord(file);
}

// Both builders quote the file name by their own shell's rules, so the caller passes the raw name;
// quoting it beforehand would make the quotes part of the name.
std::string LineEndCommand(std::string_view file) {
  return UserShell() == CommandShell::PowerShell
             ? PowerShellLineEndCommand(file)
             : SedLineEndCommand(file);
}

namespace {

// Says that line ends must be CR LF and gives the command, for the user's
// shell, that converts the file facts.other names.
std::string LineEndFix(const Facts& facts) {
  // The name is quoted for the shell first and the finished command then goes through ShownText.
  // ShownFacts builds the same string in the same order, so a change here must be made there too.
  return "line ends must be CR LF, convert the file with: " +
         ShownText(LineEndCommand(facts.other));
}

// Reads name as the name the messages hold, other as the entry's match name, path as one file that
// holds it and count as the number of messages. The caller's difference completes "but for ...".
// With count 1 the end reads "leaves it as it is", with 2 "leaves them as they are".
std::string NearMiss(const Facts& facts, Marks marks,
                     std::string_view difference) {
  return MessagesHold(facts.count) + " " + QuotedName(facts.name, marks) +
         " (one is " + ShownText(facts.path) +
         "), which equals the match name " + QuotedName(facts.other, marks) +
         " but for " + std::string(difference) +
         ": names compare exactly, so namemend leaves " +
         (facts.count == 1 ? "it" : "them") + " as " +
         (facts.count == 1 ? "it is" : "they are");
}

// KindOf uses the code's numeric value as the index here, so the rows must stand in the order in
// which WarningCode declares its values. A row that is added, removed or moved on one side alone
// would give other codes the wrong word, severity and text. The array's size is deduced from the
// rows, so no count needs changing. The text functions capture nothing: whatever they say comes
// from the facts and marks passed in or from constants.
constexpr std::array kKinds{
    // The name map.
    WarningKind{
        WarningCode::ByteOrderMark, "byte-order-mark", Severity::Note,
        "The map starts with a UTF-8 byte order mark, which namemend skips.",
        [](const Facts&, Marks) {
          return std::string(kConfigFileName) +
                 " starts with a UTF-8 byte order mark (EF BB BF), which "
                 "namemend skips";
        }},
    WarningKind{
        WarningCode::LfMerge, "lf-merge", Severity::Warning,
        "Lines that end in a bare LF, which ends no entry, read as one "
        "entry; the text gives a command that converts the file to CR LF "
        "line ends.",
        [](const Facts& facts, Marks marks) {
          // The text says "this line" without a number, so the first line has to be shown beside
          // it; otherLine is the last line of the merged run. The name field holds the whole
          // merged entry, and other must hold the map's file for LineEndFix.
          return "this line and the lines up to line " +
                 Number(static_cast<std::uint64_t>(facts.otherLine)) +
                 " end in a bare LF, which ends no entry: they read as the "
                 "one entry " +
                 QuotedName(facts.name, marks) + "; " + LineEndFix(facts);
        }},
    WarningKind{
        WarningCode::LfLineEnd, "lf-line-end", Severity::Warning,
        "A line ends in a bare LF, which namemend drops; the text gives a "
        "command that converts the file to CR LF line ends.",
        [](const Facts& facts, Marks) {
          // As with the merge, other must name the map's file, since LineEndFix builds the command
          // from it.
          return "this line ends in a bare LF, which namemend drops; " +
                 LineEndFix(facts);
        }},
    WarningKind{WarningCode::EmptyLine, "empty-line", Severity::StopsRun,
                "An empty line, or one of blanks only, rejects the map.",
                [](const Facts&, Marks) {
                  return "an empty or blank line" + std::string(kRejects);
                }},
    WarningKind{WarningCode::EmptyEntry, "empty-entry", Severity::StopsRun,
                "An empty entry (two commas in a row, or a comma before a "
                "line end) rejects the map.",
                [](const Facts&, Marks) {
                  return "an empty entry (two commas in a row, or a comma "
                         "before a line end)" +
                         std::string(kRejects);
                }},
    WarningKind{WarningCode::NoEquals, "no-equals", Severity::StopsRun,
                "An entry without \"=\" rejects the map; one cut off at a "
                "comma in a name gets a hint to quote the name.",
                [](const Facts& facts, Marks marks) {
                  // The entry is quoted as read. The hint is added only when flag is set, so an
                  // entry that merely lacks its "=" gets the short sentence.
                  std::string text = "the entry " +
                                     QuotedName(facts.name, marks) +
                                     std::string(kRejects);
                  if (facts.flag) {
                    // Expects other to hold the suggested name without quotes, because they are
                    // put on here, before ShownText sees the text.
                    text +=
                        "; a name that holds a comma must be in "
                        "double quotes, as in " +
                        ShownText("\"" + facts.other + "\"");
                  }
                  return text;
                }},
    WarningKind{
        WarningCode::CommentLike, "comment-like", Severity::Warning,
        "A line looks like a comment (#, ; or //), but the map has none: "
        "it is read as an entry.",
        [](const Facts&, Marks) {
          return "this line looks like a comment, but " +
                 std::string(kConfigFileName) +
                 " has none: it is read as an entry";
        }},
    WarningKind{WarningCode::TrailingBlanks, "trailing-blanks",
                Severity::StopsRun,
                "Blanks after the last line end give the trouble ending.",
                [](const Facts&, Marks) {
                  return "blanks after the last line end end the run with " +
                         TroubleEnding();
                }},
    WarningKind{WarningCode::EntryTooLong, "entry-too-long", Severity::StopsRun,
                "An entry longer than 32,767 bytes gives the trouble ending.",
                [](const Facts&, Marks) {
                  return "the entry is longer than 32767 bytes: the run ends "
                         "with " +
                         TroubleEnding();
                }},
    WarningKind{WarningCode::LongReplacement, "long-replacement",
                Severity::Warning,
                "A replacement is longer than 36 bytes: only its first 36 "
                "are written.",
                [](const Facts& facts, Marks marks) {
                  // Two fields describe the same replacement: count is its full length, and name
                  // must already be cut to the 36 bytes that are written, as nothing is cut here.
                  // A replacement of 40 bytes reads "is 40 bytes long" and is followed by its
                  // first 36.
                  return "the replacement is " + Number(facts.count) +
                         " bytes long: namemend writes its first 36, " +
                         QuotedName(facts.name, marks);
                }},
    WarningKind{WarningCode::ReplacementCutSplitsCharacter,
                "replacement-cut-splits-character", Severity::Warning,
                "The cut of a long replacement at 36 bytes splits a UTF-8 "
                "character.",
                [](const Facts&, Marks) -> std::string {
                  // The declared return type turns the bare literal into a std::string; without it
                  // the lambda would return a const char* and differ from the rows that build
                  // their text.
                  return "the cut of the replacement at 36 bytes splits a "
                         "UTF-8 character";
                }},
    WarningKind{WarningCode::LongMatch, "long-match", Severity::Warning,
                "A match name is longer than 36 bytes and never matches.",
                [](const Facts& facts, Marks) {
                  // Only the length is given, not the name itself, so count must be the match
                  // name's size in bytes, which for UTF-8 text can exceed its number of
                  // characters.
                  return "the match name is " + Number(facts.count) +
                         " bytes long and never matches (a name field holds "
                         "36)";
                }},
    WarningKind{WarningCode::EmptyMatch, "empty-match", Severity::Warning,
                "A match name is empty: it matches every blank name field.",
                [](const Facts&, Marks) -> std::string {
                  // Again a lone literal, hence the declared return type.
                  return "the match name is empty: it matches every message "
                         "whose name field is blank";
                }},
    WarningKind{WarningCode::SelfMap, "self-map", Severity::Warning,
                "An entry maps a name to itself.",
                [](const Facts& facts, Marks marks) {
                  return "the entry maps " + QuotedName(facts.name, marks) +
                         " to itself";
                }},
    WarningKind{WarningCode::DuplicateMatch, "duplicate-match",
                Severity::Warning,
                "An entry gives a match name that an entry before it gives: "
                "each entry writes in turn, and the last one stays.",
                [](const Facts& facts, Marks marks) {
                  // Here otherLine points back to the earlier entry, whereas in the merged line
                  // warning it points forward to the last line.
                  return "the match name " + QuotedName(facts.name, marks) +
                         " was given on line " +
                         Number(static_cast<std::uint64_t>(facts.otherLine)) +
                         " too: each entry writes in turn, the last one stays";
                }},
    // The name map against the names in the area.
    WarningKind{
        WarningCode::UnmatchedEntry, "unmatched-entry", Severity::Note,
        "No message that the run reads holds the entry's match name: the "
        "entry changes nothing in this area. Entries in a row share one "
        "note, which names their first and last lines.",
        [](const Facts& facts, Marks marks) {
          if (facts.count > 1) {
            return "the " + Number(facts.count) + " entries up to line " +
                   Number(static_cast<std::uint64_t>(facts.otherLine)) +
                   " match no message that the run reads: they change "
                   "nothing in this area";
          }
          return "no message that the run reads holds the match name " +
                 QuotedName(facts.name, marks) +
                 ": the entry changes nothing in this area";
        }},
    WarningKind{
        WarningCode::ReversedEntry, "reversed-entry", Severity::Warning,
        "The entry looks reversed: its replacement is a name in the area, "
        "held otherwise than namemend writes it, and its match name is "
        "none.",
        [](const Facts& facts, Marks marks) {
          // The name field is the replacement and other is the match name, the same order as in
          // the map's replacement=match. The count is of messages that hold the replacement, and
          // path is one of them as an example.
          return "the entry looks reversed: its replacement " +
                 QuotedName(facts.name, marks) + " is the name of " +
                 Messages(facts.count) + " in this area (one is " +
                 ShownText(facts.path) + ") and its match name " +
                 QuotedName(facts.other, marks) +
                 " is none (each entry is replacement=match)";
        }},
    WarningKind{WarningCode::ReversedMap, "reversed-map", Severity::Warning,
                "The whole map looks reversed: replacements are names in "
                "the area, and none of its match names is.",
                [](const Facts& facts, Marks) {
                  // Unlike the row for a single entry, count is here the number of replacements
                  // found in the area, not of messages.
                  return "the map looks reversed: " + Number(facts.count) +
                         (facts.count == 1 ? " of its replacements is a name"
                                           : " of its replacements are names") +
                         " found in the area and none of its match names is "
                         "(each entry is replacement=match)";
                }},
    WarningKind{
        WarningCode::AppliedOrReversed, "applied-or-reversed", Severity::Note,
        "Messages hold the entry's replacement as namemend writes it, and "
        "none holds its match name: the entry is applied already, or it is "
        "reversed.",
        [](const Facts& facts, Marks marks) {
          // Uses the fields just as the reversed entry does: name for the replacement, other for
          // the match name, path for an example. The text offers both readings, since the finding
          // fits a map that has been applied as well as one written the wrong way round.
          return MessagesHold(facts.count) + " this entry's replacement " +
                 QuotedName(facts.name, marks) +
                 " as namemend writes it (one is " + ShownText(facts.path) +
                 ") and none its match name " + QuotedName(facts.other, marks) +
                 ": the entry is applied already, or it is reversed (each "
                 "entry is replacement=match)";
        }},
    WarningKind{WarningCode::BlankNearMiss, "blank-near-miss",
                Severity::Warning,
                "Messages hold a name that equals the entry's match name but "
                "for blanks before the NULs: they are not rewritten.",
                [](const Facts& facts, Marks marks) {
                  return NearMiss(facts, marks, "blanks before the NULs");
                }},
    WarningKind{WarningCode::CaseNearMiss, "case-near-miss", Severity::Warning,
                "Messages hold a name that equals the entry's match name but "
                "for letter case (and perhaps blanks before the NULs): they "
                "are not rewritten.",
                [](const Facts& facts, Marks marks) {
                  // The flag says that the blanks differ as well as the case. Without it the text
                  // blames letter case alone, so the flag must be set when both differ or the
                  // reader would correct only half.
                  return NearMiss(facts, marks,
                                  facts.flag
                                      ? "letter case and blanks before the "
                                        "NULs"
                                      : "letter case");
                }},
    WarningKind{WarningCode::NothingToChange, "nothing-to-change",
                Severity::Note,
                "The run changes nothing: no message holds a match name, and "
                "messages hold replacements as namemend writes them.",
                [](const Facts& facts, Marks) {
                  // The count is of messages, and MessagesHold makes the verb agree: "1 message
                  // holds a replacement", "2 messages hold a replacement".
                  return "nothing is left to change: no message holds a match "
                         "name, and " +
                         MessagesHold(facts.count) +
                         " a replacement as namemend writes it";
                }},
    // The area.
    WarningKind{WarningCode::ConfigUnreadable, "config-unreadable",
                Severity::StopsRun,
                "The map cannot be read: the trouble ending.",
                [](const Facts& facts, Marks) {
                  // ErrorWords takes count as the DOS error number and words as the system's text,
                  // so both must come from the same failed read.
                  return ShownText(facts.name) +
                         " cannot be read: " + ErrorWords(facts) +
                         ": the run ends with " + TroubleEnding();
                }},
    WarningKind{WarningCode::NoDirectory, "no-directory", Severity::StopsRun,
                "No directory was given: the trouble ending.",
                [](const Facts&, Marks) {
                  return "no directory given: the run ends with " +
                         TroubleEnding();
                }},
    WarningKind{WarningCode::AreaMissing, "area-missing", Severity::StopsRun,
                "The directory is missing: namemend finds no files.",
                [](const Facts& facts, Marks) {
                  // Shows the directory twice, first from name and then from path in parentheses,
                  // so both fields need a value or the sentence has a gap.
                  return "the directory " + ShownText(facts.name) +
                         " is missing (" + ShownText(facts.path) +
                         "): namemend finds no files";
                }},
    WarningKind{WarningCode::AreaUnreadable, "area-unreadable",
                Severity::StopsRun,
                "The directory cannot be read: namemend finds no files.",
                [](const Facts& facts, Marks) {
                  // The subject is path here, not name as in the map's row, while count and words
                  // again carry the error.
                  return ShownText(facts.path) +
                         " cannot be read: " + ErrorWords(facts) +
                         ": namemend finds no files";
                }},
    WarningKind{WarningCode::CaseTwins, "case-twins", Severity::Warning,
                "Entries on the path differ only in letter case: the text "
                "names the one namemend takes.",
                [](const Facts& facts, Marks) {
                  // The names field lists the twins, name is the one that is taken and other is
                  // the place that holds them. The comma goes in front of an element unless the
                  // list is still empty, so "A" and "a" give "A, a" with no comma at either end.
                  std::string list;
                  for (const std::string& twin : facts.names) {
                    list += (list.empty() ? "" : ", ") + ShownText(twin);
                  }
                  return "entries on the path differ only in letter case (" +
                         list + " in " + ShownText(facts.other) +
                         "): namemend takes " + ShownText(facts.name);
                }},
    WarningKind{WarningCode::Link, "link", Severity::Warning,
                "A message file is a link: namemend never writes through "
                "it, and passes over one to no regular file.",
                [](const Facts& facts, Marks) {
                  // The flag chooses between two outcomes. Set, the link is seen by the scan but
                  // not written through; clear, it leads to no regular file and the scan passes
                  // over it.
                  return ShownText(facts.name) +
                         (facts.flag
                              ? " is a link, which namemend never writes "
                                "through: namemend leaves it alone"
                              : " is a link to no regular file: the scan "
                                "passes over it");
                }},
    WarningKind{WarningCode::NotRegular, "not-regular", Severity::Warning,
                "An entry named like a message file is no regular file: the "
                "scan passes over it.",
                [](const Facts& facts, Marks) {
                  return ShownText(facts.name) +
                         " is not a regular file: the scan passes over it";
                }},
    WarningKind{WarningCode::InvisibleName, "invisible-name", Severity::Warning,
                "A file looks like a message file but has no DOS 8.3 name: "
                "the scan does not see it.",
                [](const Facts& facts, Marks) {
                  return ShownText(facts.name) +
                         " looks like a message file but is no DOS name (8.3, "
                         "no blanks): the scan does not see it";
                }},
    WarningKind{WarningCode::StoppingName, "stopping-name", Severity::StopsRun,
                "A base name that is no number from -32768 to 32767 stops "
                "the run with the trouble ending; the text says how many "
                "files are rewritten before it.",
                [](const Facts& facts, Marks) {
                  // The count is the number of files rewritten before the run reaches this one,
                  // and 0 reads "0 files". The range is that of a signed 16-bit number, so 32767
                  // is accepted and 32768 is not.
                  return ShownText(facts.name) +
                         ": its base name is no number from -32768 to 32767, "
                         "so the run stops there with " +
                         TroubleEnding() + ", after rewriting " +
                         Files(facts.count);
                }},
    // The run.
    WarningKind{WarningCode::Locked, "locked", Severity::Warning,
                "Another program holds a lock on a message file's name "
                "field: namemend leaves it alone.",
                [](const Facts& facts, Marks) {
                  return ShownText(facts.name) +
                         " is locked by another program: namemend leaves it "
                         "alone";
                }},
    WarningKind{WarningCode::ReadOnly, "read-only", Severity::Warning,
                "A message file is read-only: namemend leaves it alone.",
                [](const Facts& facts, Marks) {
                  return ShownText(facts.name) +
                         " is read-only: namemend leaves it alone";
                }},
    WarningKind{WarningCode::Skipped, "skipped", Severity::Warning,
                "A message file cannot be opened for reading and writing: "
                "namemend leaves it alone.",
                [](const Facts& facts, Marks) {
                  // A count of 0 means that no system error is at hand: the file is of a kind that
                  // is not written. Another value is the DOS error number, which ErrorWords spells
                  // out. That branch is a std::string, so the literal in the first one is
                  // converted to match it.
                  return ShownText(facts.name) +
                         (facts.count == 0
                              ? " is no regular file namemend may write (a "
                                "link, a device or another special file): "
                                "namemend leaves it alone"
                              : " cannot be opened for reading and "
                                "writing: " +
                                    ErrorWords(facts) +
                                    ": namemend leaves it alone");
                }},
    WarningKind{WarningCode::Trouble, "trouble", Severity::StopsRun,
                "The run ends with the trouble ending.",
                [](const Facts&, Marks) {
                  return "the run ends with " + TroubleEnding();
                }},
    WarningKind{WarningCode::NoFiles, "no-files", Severity::Warning,
                "The directory holds no *.MSG file the scan can see: "
                "namemend prints \"** No Files **\".",
                [](const Facts&, Marks) {
                  // The pattern and the quoted text come from the shared constants, while the
                  // description in this row spells both out and must be kept in step by hand.
                  return "the directory holds no " +
                         std::string(kMessagePattern) +
                         " file the scan can see: namemend prints " +
                         InQuotes(kNoFilesText);
                }},
};

}  // namespace

// Sets only the two fields that many rows use; the rest keep their defaults, and the caller fills
// in count, flag, other and the like where the code's row reads them. The strings are taken by
// value and moved, so a temporary costs no copy.
WarningFacts FactsAbout(std::string name, std::string path) {
  WarningFacts facts;
  facts.name = std::move(name);
  facts.path = std::move(path);
  return facts;
}

// The span views a constant with static lifetime, so a caller may keep it for the whole run. Its
// elements come in the order of the codes.
std::span<const WarningKind> WarningKinds() { return kKinds; }

// The index is not checked, so code must be a declared WarningCode that has its row in the table.
// The reference stays valid for the whole run.
const WarningKind& KindOf(WarningCode code) {
  return kKinds[static_cast<std::size_t>(code)];
}

// Appends without looking for an equal warning, so the list keeps the order of the calls,
// duplicates included.
void Raise(std::vector<CheckWarning>& warnings, WarningCode code,
           WarningFacts facts) {
  warnings.push_back(CheckWarning{code, std::move(facts)});
}

std::string_view CodeWord(WarningCode code) { return KindOf(code).word; }

Severity SeverityOf(const CheckWarning& warning) {
  return KindOf(warning.code).severity;
}

// The gravest value leaves the switch and is returned after it, so the function has a result on
// all paths. There is no default on purpose of coverage: a compiler that warns about unhandled
// enumerators can then point here when a severity is added.
std::string_view SeverityWord(Severity severity) {
  switch (severity) {
    case Severity::Note:
      return "note";
    case Severity::Warning:
      return "warning";
    case Severity::StopsRun:
      break;
  }
  return "stops-run";
}

// The text is built afresh on each call from the stored facts, so the same warning can be worded
// with different marks.
std::string WarningText(const CheckWarning& warning, Marks marks) {
  return KindOf(warning.code).text(warning.facts, marks);
}

// Lists the pieces of a warning's text that come from outside its fixed wording, in the exact form
// in which the text shows them. It is a wider list than one text needs: both forms of a fact are
// given, and the transcript's texts are added whatever the code, so a piece here need not occur in
// the sentence.
std::vector<std::string> ShownFacts(const CheckWarning& warning, Marks marks) {
  const Facts& facts = warning.facts;
  std::vector<std::string> shown;
  // Walks pointers to the warning's own strings, which avoids copying them into the list.
  for (const std::string* text : {&facts.path, &facts.name, &facts.other}) {
    // An empty fact is left out: a field that was not set has nothing to show, and its quoted form
    // would stand for no name in the text.
    if (text->empty()) continue;
    // Some rows show a field through ShownText and others through QuotedName, and this loop does
    // not know which, so it adds both.
    shown.push_back(ShownText(*text));
    shown.push_back(QuotedName(*text, marks));
  }
  for (const std::string& name : facts.names) shown.push_back(ShownText(name));
  // The system's own texts that the text quotes.
  shown.push_back(TroubleEnding());
  shown.push_back(InQuotes(kNoFilesText));
  // These are the two codes whose rows call LineEndFix. Another row that quotes the command must
  // be added to this condition, or the command would be absent from the list.
  if (warning.code == WarningCode::LfMerge ||
      warning.code == WarningCode::LfLineEnd) {
    shown.push_back(ShownText(LineEndCommand(facts.other)));
  }
  return shown;
}

// Starts from Note, so an empty list gives Note as well and a caller that must tell "none" from
// "only notes" has to look at the list itself.
Severity GravestOf(const std::vector<CheckWarning>& warnings) {
  Severity gravest = Severity::Note;
  for (const CheckWarning& warning : warnings) {
    // Compares the enumerators by value, which relies on Severity declaring them from mildest to
    // gravest. A note followed by a stops-run and a warning then gives stops-run, whatever their
    // order in the list.
    gravest = std::max(gravest, SeverityOf(warning));
  }
  return gravest;
}

// Wraps the text in single quotes, inside which PowerShell expands neither "$" nor a backtick;
// only a quote needs care, and doubling it stands for one. So it's becomes 'it''s', and an empty
// text becomes '', still one word.
std::string PowerShellWord(std::string_view text) {
  // PowerShell reads the typographic single quotes (U+2018 to U+201B) as
  // quotes too: each is doubled, as "'" is.
  constexpr std::array<std::string_view, 4> kCurly = {
      "\xE2\x80\x98", "\xE2\x80\x99", "\xE2\x80\x9A", "\xE2\x80\x9B"};
  std::string word = "'";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view rest = text.substr(i);
    // The curly quotes are compared as their three UTF-8 bytes at the current position, since the
    // loop steps through bytes, not characters.
    const auto curly = std::find_if(
        kCurly.begin(), kCurly.end(),
        [&](std::string_view quote) { return rest.starts_with(quote); });
    if (curly != kCurly.end()) {
      (word += *curly) += *curly;
      // Skips the rest of the quote's bytes; the loop's own step covers the last one. A quote
      // found at 4 sets i to 6, and the loop goes on at 7.
      i += curly->size() - 1;
    } else if (text[i] == '\'') {
      word += "''";
    } else {
      word.push_back(text[i]);
    }
  }
  return word + "'";
}

// Convert-Path gives the full path, because .NET resolves a relative one against the process's
// directory, which can differ from PowerShell's location; -LiteralPath keeps brackets in a name
// from acting as wildcards. The two replacements run from left to right: "a=b", LF, a blank, LF,
// "c=d" first gets CR LF at both line ends, then loses the blank line along with its line end,
// which leaves "a=b", CR LF, "c=d". The (?m) lets ^ and $ match at the lines within the text.
std::string PowerShellLineEndCommand(std::string_view file) {
  // The bytes pass through Latin-1, which keeps every one as it is; only
  // an LF and the CRs just before it change, and a line of blanks alone
  // (which would reject the map once it ends in CR LF) goes, as with the
  // POSIX command.
  return "$f = Convert-Path -LiteralPath " + PowerShellWord(file) +
         "; $e = [Text.Encoding]::GetEncoding(28591); "
         "[IO.File]::WriteAllBytes($f, $e.GetBytes(($e.GetString("
         "[IO.File]::ReadAllBytes($f)) -replace '\\r*\\n', \"`r`n\" "
         "-replace '(?m)^[ \\t]*\\r?$\\n?', '')))";
}

// Quotes a file name for a POSIX shell. A plain name such as a/b.txt stays as it is, which keeps
// the command readable, and other names go into single quotes. An empty text does not count as
// plain, so it becomes '' instead of vanishing from the command line.
std::string ShellWord(std::string_view text) {
  const bool plain =
      !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        // Compares with the ASCII ranges directly, so the answer does not depend on the locale,
        // and a byte of a UTF-8 character counts as not plain and leads to quoting.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               (c >= '0' && c <= '9') ||
               std::string_view("._/+-,=@%:").find(c) != std::string_view::npos;
      });
  // A word that starts with "-" would read as an option.
  const std::string_view lead = text.starts_with('-') ? "./" : "";
  // The prefix is needed here too, because "-" is among the plain characters: -x becomes ./-x,
  // which names the same file. It fits only because the word is a file name.
  if (plain) return std::string(lead) + std::string(text);
  // The prefix stays outside the quotes, which the shell joins into one word: "-a b" becomes ./'-a
  // b'.
  std::string word = std::string(lead) + "'";
  for (const char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and opens them again: it's becomes 'it'\''s'.
      word += "'\\''";
    } else {
      word.push_back(c);
    }
  }
  word += "'";
  return word;
}

}  // namespace namemend
