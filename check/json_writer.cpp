/*
 * Builds JSON text by appending to one string, with a stack that holds one flag for each open
 * container. Each value, key or opening bracket first passes through BeforeValue, which places the
 * comma, and text then goes through WriteString for quoting and escaping. Calls must be properly
 * nested, with a Key before each value in an object, as nothing here checks it.
 */
#include "check/json_writer.h"

#include "core/utf8_character.h"

namespace namemend {

void JsonWriter::BeforeValue() {
  // The key has already placed the comma for its pair, so the value after the colon must add none.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_.push_back('{');
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  out_.push_back('}');
  // Only the inner flag goes; the outer container's was cleared when this object began, so its
  // next value gets a comma.
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_.push_back(']');
  first_.pop_back();
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  WriteString(key);
  out_.push_back(':');
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  WriteString(text);
}

void JsonWriter::Number(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::WriteString(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out_.push_back('"');
  for (std::size_t at = 0; at < text.size();) {
    // A run of printable ASCII that needs no escape goes at once.
    std::size_t run = at;
    // Bytes above 7Fh end the run whether char is signed or not: as negative values they fail the
    // first test, otherwise the second.
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F &&
           text[run] != '"' && text[run] != '\\') {
      ++run;
    }
    out_.append(text.substr(at, run - at));
    at = run;
    if (at == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '"' || byte == '\\') {
      out_.push_back('\\');
      out_.push_back(static_cast<char>(byte));
    } else if (byte == '\n') {
      out_ += "\\n";
    } else if (byte == '\r') {
      out_ += "\\r";
    } else if (byte == '\t') {
      out_ += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out_ += "\\u00";
      out_.push_back(kDigits[byte >> 4]);
      out_.push_back(kDigits[byte & 0x0F]);
    } else if (byte < 0x80) {
      out_.push_back(static_cast<char>(byte));
    } else {
      const std::size_t length = Utf8SequenceLength(text, at);
      // No character starts here, so this one byte is replaced and the scan moves on by one: a
      // cut-off E2 82 gives two replacement marks.
      if (length == 0) {
        out_ += "\xEF\xBF\xBD";
      } else if (IsControlCharacter(text.substr(at, length))) {
        // A C1 control, written as its escape so that no terminal that
        // shows the JSON is steered by it.
        out_ += "\\u00";
        const auto low = static_cast<unsigned char>(text[at + 1]);
        out_.push_back(kDigits[low >> 4]);
        out_.push_back(kDigits[low & 0x0F]);
        at += length;
        continue;
      } else {
        out_.append(text.substr(at, length));
        at += length;
        continue;
      }
    }
    ++at;
  }
  out_.push_back('"');
}

std::string JsonWriter::DrainText() {
  std::string taken;
  // Only the text is taken; first_ and afterKey_ stay, so a drain between a key and its value does
  // no harm.
  taken.swap(out_);
  return taken;
}

}  // namespace namemend
