#include "doslayer/directory_search.h"

namespace namemend {

DirectorySearch::DirectorySearch(Host& host) : host_(host) {}
void DirectorySearch::FindFirst(const std::string&, std::int16_t,
                                FileStatus& status) {
  status = dos_error::kFileNotFound;
}
void DirectorySearch::FindNext(FileStatus& status) {
  status = dos_error::kNoMoreFiles;
}
void DirectorySearch::FoundName(std::string&, std::int16_t& length) const {
  length = 0;
}
void DirectorySearch::FoundAttribute(std::int16_t&) const {}
void DirectorySearch::FoundSize(std::int32_t&) const {}
void DirectorySearch::FoundSizeWords(std::int16_t&, std::int16_t&) const {}
void DirectorySearch::FoundTime(std::int16_t&, std::int16_t&,
                                std::int16_t&) const {}
void DirectorySearch::FoundDate(std::int16_t&, std::int16_t&,
                                std::int16_t&) const {}

}  // namespace namemend
