#include "doslayer/directory_search.h"

#include <cstring>

#include "doslayer/lazy_find_data.h"

namespace namemend {
namespace {

// Eight characters, a point and three more make the longest 8.3 name.
constexpr std::size_t kLongestFoundName = 12;

}  // namespace

DirectorySearch::DirectorySearch(Host& host)
    : host_(host), patternBuffer_(host.PathLimit() + 1, '\0') {}

std::uint32_t DirectorySearch::Field(std::size_t offset,
                                     std::size_t bytes) const {
  CompleteFindData(host_, searchBuffer_.data());
  return find_data::Get(searchBuffer_.data() + offset, bytes);
}

void DirectorySearch::FindFirst(const std::string& pattern,
                                std::int16_t attributes, FileStatus& status) {
  // A pattern longer than the host takes is refused before any host call.
  if (!pattern.empty() && !CopyDosName(pattern, patternBuffer_)) {
    status = dos_error::kPathNotFound;
    return;
  }
  std::uint8_t* const callersArea = host_.GetTransferArea();
  host_.SetTransferArea(searchBuffer_.data());
  if (pattern.empty()) {
    status = kShortTransfer;
  } else {
    const DosReply reply = host_.FindFirst(
        patternBuffer_.data(), static_cast<std::uint16_t>(attributes));
    status = static_cast<FileStatus>(reply.error);
  }
  host_.SetTransferArea(callersArea);
}

void DirectorySearch::FindNext(FileStatus& status) {
  std::uint8_t* const callersArea = host_.GetTransferArea();
  host_.SetTransferArea(searchBuffer_.data());
  const DosReply reply = host_.FindNext();
  status = static_cast<FileStatus>(reply.error);
  host_.SetTransferArea(callersArea);
}

void DirectorySearch::FoundName(std::string& buffer,
                                std::int16_t& length) const {
  if (buffer.size() < kLongestFoundName) {
    length = -1;
    return;
  }
  const std::uint8_t* name = searchBuffer_.data() + find_data::kNameOffset;
  std::size_t n = 0;
  while (n < kLongestFoundName && name[n] != 0) ++n;
  std::memcpy(buffer.data(), name, n);
  length = static_cast<std::int16_t>(n);
}

void DirectorySearch::FoundAttribute(std::int16_t& attribute) const {
  // Sign-extended: bytes 128 to 255 give -128 to -1.
  const auto byte = static_cast<int>(Field(find_data::kAttributeOffset, 1));
  attribute = static_cast<std::int16_t>(byte >= 128 ? byte - 256 : byte);
}

void DirectorySearch::FoundSize(std::int32_t& size) const {
  size = static_cast<std::int32_t>(Field(find_data::kSizeOffset, 4));
}

void DirectorySearch::FoundSizeWords(std::int16_t& low,
                                     std::int16_t& high) const {
  // The low word comes first in memory: 0x00012345 gives low 0x2345 and high 1.
  low = static_cast<std::int16_t>(Field(find_data::kSizeOffset, 2));
  high = static_cast<std::int16_t>(Field(find_data::kSizeOffset + 2, 2));
}

void DirectorySearch::FoundTime(std::int16_t& hour, std::int16_t& minute,
                                std::int16_t& second) const {
  const std::uint32_t time = Field(find_data::kTimeOffset, 2);
  // From the top, the word holds 5 bits of hour, 6 of minute and 5 of halved seconds. Values are
  // not range-checked: 0xFFFF gives 31, 63 and 62.
  hour = static_cast<std::int16_t>(time >> 11);
  minute = static_cast<std::int16_t>((time >> 5) & 0x3F);
  second = static_cast<std::int16_t>(2 * (time & 0x1F));
}

void DirectorySearch::FoundDate(std::int16_t& month, std::int16_t& day,
                                std::int16_t& year) const {
  const std::uint32_t date = Field(find_data::kDateOffset, 2);
  // The year has the top 7 bits, the month 4 and the day 5. 0x1E69 gives month 3, day 9 and 1980 +
  // 15 = 1995.
  month = static_cast<std::int16_t>((date >> 5) & 0x0F);
  day = static_cast<std::int16_t>(date & 0x1F);
  year = static_cast<std::int16_t>(1980 + (date >> 9));
}

}  // namespace namemend
