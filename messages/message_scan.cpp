/*
 * Turns the command tail into a directory, prints the header and walks the files the search finds
 * there. Each found entry goes through HandleFoundEntry, which decides by the base name's number
 * whether ProcessMessage gets the file. The search, name buffer, scan directory and found count
 * live in the RunContext, so FindFirst must succeed before FindNext or FoundName is used. A
 * RunFailure passes straight through and skips the closing lines.
 */
#include "messages/message_scan.h"

#include "core/run_failure.h"
#include "doslayer/dos_names.h"
#include "messages/message_number.h"
#include "messages/name_field_rewrite.h"

namespace namemend {
namespace {

// Room for an 8.3 name: 8 + 1 + 3 characters.
constexpr std::size_t kNameBufferSize = 12;
constexpr std::int16_t kOrdinaryFiles = 0;
constexpr char kPatternTail[] = "*.MSG";

void PrintEmptyLine(ConsoleWriter& console) {
  console.PrintText("", ItemEnd::EndLine);
}

void PrintHeader(ConsoleWriter& console, const std::string& scanDirectory) {
  console.PrintText("Scanning ", ItemEnd::Join);
  console.PrintText(scanDirectory, ItemEnd::Join);
  console.PrintText(" ...", ItemEnd::EndLine);
  PrintEmptyLine(console);
}

// NextZone moves the text to the next print column zone after the BEL.
void PrintNoFilesNotice(ConsoleWriter& console) {
  PrintEmptyLine(console);
  console.PrintText(kBelText, ItemEnd::NextZone);
  console.PrintText("** No Files **", ItemEnd::EndLine);
  PrintEmptyLine(console);
}

// The entry the last successful find returned: its message number is read
// from its base name, and a message file (number above 0) is rewritten.
// fullPath is the caller's, reused from entry to entry.
void HandleFoundEntry(RunContext& context, const NameMap& nameMap,
                      std::string& fullPath) {
  std::int16_t length = 0;
  context.search.FoundName(context.nameBuffer, length);
  // A negative length would turn into a huge size, so it is taken as 0.
  const std::string_view foundName(context.nameBuffer.data(),
                                   length > 0 ? length : 0);
  fullPath.assign(context.scanDirectory).append(foundName);
  // The cut is made in the found name, not in fullPath, where a point in the directory would end
  // it too early. Without a point the whole name is used.
  const std::string_view baseName = foundName.substr(0, foundName.find('.'));
  if (ReadMessageNumber(baseName) > 0)
    ProcessMessage(context, nameMap, fullPath);
}

}  // namespace

std::string ScanDirectoryOf(std::string_view commandTail) {
  const std::size_t start = commandTail.find_first_not_of(' ');
  if (start == std::string_view::npos) throw RunFailure();
  std::string_view text = commandTail.substr(start);
  // The length 2 is given because a plain literal would end at the NUL and search for CR only.
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  // Catches a tail such as " \r", which passes the first check but is empty after the cut. It also
  // makes back() below valid.
  if (text.empty()) throw RunFailure();
  std::string directory;
  directory.reserve(text.size() + 1);
  for (const char c : text) directory.push_back(AsciiUpper(c));
  if (directory.back() != '\\') directory.push_back('\\');
  return directory;
}

void ScanMessages(RunContext& context, const NameMap& nameMap) {
  ConsoleWriter& console = context.console;
  PrintEmptyLine(console);
  context.scanDirectory = ScanDirectoryOf(context.host.CommandTail());
  PrintHeader(console, context.scanDirectory);

  context.nameBuffer.assign(kNameBufferSize, ' ');
  context.foundCount = 0;
  const std::string pattern = context.scanDirectory + kPatternTail;
  std::string fullPath;
  FileStatus status = 0;
  context.search.FindFirst(pattern, kOrdinaryFiles, status);
  if (status == 0) {
    context.foundCount = 1;
    HandleFoundEntry(context, nameMap, fullPath);
    for (context.search.FindNext(status); status == 0;
         context.search.FindNext(status)) {
      // Counted before the number is read, so skipped names count as found as well.
      ++context.foundCount;
      HandleFoundEntry(context, nameMap, fullPath);
    }
  }

  if (context.foundCount == 0) {
    PrintNoFilesNotice(console);
  } else {
    PrintEmptyLine(console);
  }
}

}  // namespace namemend
