// A small JSON writer: objects, arrays, strings, numbers, true, false and
// null, written compactly into one string. Strings come out as valid UTF-8
// JSON whatever bytes they are given: controls (C0, DEL and the C1 controls
// U+0080-U+009F), quotes and backslashes are escaped, and a byte that belongs
// to no UTF-8 character becomes U+FFFD (a caller that must keep such bytes
// writes them as hex beside it).
#ifndef NAMEMEND_CHECK_JSON_WRITER_H_
#define NAMEMEND_CHECK_JSON_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace namemend {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next value in the object being written.
  void Key(std::string_view key);
  void String(std::string_view text);
  void Number(std::int64_t value);
  void Bool(bool value);
  void Null();

  const std::string& text() const { return out_; }
  // Returns the text written so far and empties the writer, which goes on
  // as if that text were still there (commas and nesting stay right).
  std::string DrainText();

 private:
  void BeforeValue();
  void WriteString(std::string_view text);

  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_JSON_WRITER_H_
