#include "check/line_wrap.h"

namespace namemend {

std::size_t ColumnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

std::string WrapLine(std::string_view line,
                     const std::vector<std::string>& unbroken,
                     std::size_t width, std::string_view indent) {
  if (line.size() <= width || ColumnsOf(line) <= width) {
    return std::string(line);
  }
  // True for each byte inside an occurrence of an unbroken text.
  std::vector<bool> unbreakable(line.size(), false);
  for (const std::string& text : unbroken) {
    if (text.find(' ') == std::string::npos) continue;
    for (std::size_t at = line.find(text); at != std::string_view::npos;
         at = line.find(text, at + 1)) {
      for (std::size_t i = at; i < at + text.size(); ++i) {
        unbreakable[i] = true;
      }
    }
  }
  // The blanks that open the line stay on its first line; the words are
  // what lies between the blanks where it may break.
  const std::size_t lead = line.find_first_not_of(' ');
  if (lead == std::string_view::npos) return std::string(line);
  std::vector<std::string_view> words;
  std::size_t start = lead;
  for (std::size_t i = lead; i < line.size(); ++i) {
    if (line[i] == ' ' && !unbreakable[i]) {
      words.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  words.push_back(line.substr(start));

  std::string out(line.substr(0, lead));
  std::size_t columns = lead;  // of the line being filled
  bool first = true;           // no word on the line yet
  const std::size_t indentColumns = ColumnsOf(indent);
  for (const std::string_view word : words) {
    const std::size_t wordColumns = ColumnsOf(word);
    if (first) {
      out.append(word);
      columns += wordColumns;
      first = false;
      continue;
    }
    if (columns + 1 + wordColumns <= width) {
      out.push_back(' ');
      out.append(word);
      columns += 1 + wordColumns;
      continue;
    }
    out.push_back('\n');
    out.append(indent);
    out.append(word);
    columns = indentColumns + wordColumns;
  }
  return out;
}

}  // namespace namemend
