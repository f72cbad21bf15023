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

// line (without its line end) broken at blanks into lines of at most width
// columns, each after the first starting with indent, and joined with LFs.
// A blank inside any occurrence of a kept text is no place to break: a
// kept text wider than the width stands whole on a line of its own, wider
// than the width. A line that fits comes back as it is.
std::string WrapLine(std::string_view line,
                     const std::vector<std::string>& kept, std::size_t width,
                     std::string_view indent);

}  // namespace namemend

#endif  // NAMEMEND_CHECK_LINE_WRAP_H_
