// A report line cut to fit the width of a terminal: broken at blanks, but
// never inside a name, a path or a command that the line shows.
#ifndef NAMEMEND_CHECK_LINE_WRAP_H_
#define NAMEMEND_CHECK_LINE_WRAP_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace namemend {

// The columns text takes: one for each UTF-8 character (each byte that is
// no continuation byte).
std::size_t ColumnsOf(std::string_view text);

// Breaks line (without its line end) at blanks into lines of at most width
// columns, joined with LFs, each after the first starting with indent.
// Never breaks inside an occurrence of one of the unbroken texts: one wider
// than width stands whole on a line of its own. A line that fits comes back
// as it is.
std::string WrapLine(std::string_view line,
                     const std::vector<std::string>& unbroken,
                     std::size_t width, std::string_view indent);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_LINE_WRAP_H_
