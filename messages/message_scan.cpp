#include "messages/message_scan.h"

#include <vector>

#include "core/run_failure.h"
#include "doslayer/dos_names.h"
#include "messages/message_number.h"
#include "messages/rewrite_workers.h"

namespace namemend {
namespace {

constexpr std::size_t kNameBufferSize = 12;
constexpr std::int16_t kOrdinaryFiles = 0;

void PrintEmptyLine(ConsoleWriter& console) {
  console.PrintText("", ItemEnd::EndLine);
}

void PrintHeader(ConsoleWriter& console, const std::string& scanDirectory) {
  console.PrintText(kScanningText, ItemEnd::Join);
  console.PrintText(scanDirectory, ItemEnd::Join);
  console.PrintText(kScanningTail, ItemEnd::EndLine);
  PrintEmptyLine(console);
}

void PrintNoFilesNotice(ConsoleWriter& console) {
  PrintEmptyLine(console);
  console.PrintText(kBelText, ItemEnd::NextZone);
  console.PrintText(kNoFilesText, ItemEnd::EndLine);
  PrintEmptyLine(console);
}

// Copies the name the last successful find gave into name. Returns true
// iff its base name is a message number above 0; raises RunFailure when
// the base name reads as no message number.
bool IsMessageFileFound(RunContext& context, FoundEntryName& name) {
  std::int16_t length = 0;
  context.search.FoundName(context.nameBuffer, length);
  const std::string_view found(context.nameBuffer.data(),
                               length > 0 ? length : 0);
  name.fill('\0');
  found.copy(name.data(), name.size() - 1);
  return ScanHandsToRewrite(found);
}

}  // namespace

bool ScanHandsToRewrite(std::string_view foundName) {
  return ReadMessageNumber(foundName.substr(0, foundName.find('.'))) > 0;
}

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
  const std::string pattern =
      context.scanDirectory + std::string(kMessagePattern);
  // The run rewrites every message file listed before the first base name
  // that stops it, and none after. The search lists the whole directory at
  // once, so the list is complete before the first file is opened.
  std::vector<FoundEntryName> messageFiles;
  bool stopped = false;
  FoundEntryName name{};
  FileStatus status = 0;
  for (context.search.FindFirst(pattern, kOrdinaryFiles, status); status == 0;
       context.search.FindNext(status)) {
    ++context.foundCount;
    bool messageFile = false;
    try {
      messageFile = IsMessageFileFound(context, name);
    } catch (const RunFailure&) {
      stopped = true;
      break;
    }
    if (messageFile) messageFiles.push_back(name);
  }
  RewriteMessages(context, nameMap, context.scanDirectory, messageFiles);
  if (stopped) throw RunFailure();

  if (context.foundCount == 0) {
    PrintNoFilesNotice(console);
  } else {
    PrintEmptyLine(console);
  }
}

}  // namespace namemend
