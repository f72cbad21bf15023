#include "check/check_report.h"

#include <array>
#include <charconv>
#include <functional>
#include <vector>

#include "check/in_parts.h"
#include "check/json_writer.h"
#include "check/line_wrap.h"
#include "check/utf8_text.h"
#include "messages/message_scan.h"
#include "namemap/config_reader.h"
#include "namemap/name_map.h"

namespace namemend {
namespace {

// The columns the plain report's lines keep within, where the names
// they show allow.
constexpr std::size_t kReportWidth = 80;

// About how much of a report is handed to the sink at a time.
constexpr std::size_t kPiece = 16384;

// A field without the NUL fill after the name.
std::string_view WithoutFill(std::string_view field) {
  while (!field.empty() && field.back() == '\0') field.remove_suffix(1);
  return field;
}

std::string ShownField(std::string_view field, Marks marks) {
  return QuotedName(WithoutFill(field), marks);
}

// The warnings in the order of the plain report: the warnings and those
// that stop the run, then the notes.
template <typename Each>
void InReportOrder(const std::vector<CheckWarning>& warnings, Each each) {
  for (const bool notes : {false, true}) {
    for (const CheckWarning& warning : warnings) {
      if ((SeverityOf(warning) == Severity::Note) == notes) each(warning);
    }
  }
}

// Writes text under key, and its bytes in hex under key + "_hex" as well
// when it is not valid UTF-8.
void TextOrHex(JsonWriter& json, std::string_view key, std::string_view text) {
  json.Key(key);
  json.String(text);
  if (!IsValidUtf8(text)) {
    json.Key(std::string(key) + "_hex");
    json.String(Hex(text));
  }
}

// The same, with null under key for an empty text (a value not known).
void TextOrHexOrNull(JsonWriter& json, std::string_view key,
                     std::string_view text) {
  if (text.empty()) {
    json.Key(key);
    json.Null();
  } else {
    TextOrHex(json, key, text);
  }
}

void AppendNumber(std::string& out, int number) {
  std::array<char, 16> digits{};
  const auto end =
      std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  out.append(digits.data(), end);
}

// count and the noun, in the plural unless count is 1.
std::string Counted(std::size_t count, const std::string& one,
                    const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The room made for an entry's line or object: this many bytes beyond its
// names, which most maps show at no more than twice their length (a blank
// shown as "·" is two bytes). Too little room only costs a copy.
constexpr std::size_t kRoomPerEntry = 48;

using EntryFormat =
    std::function<void(std::size_t from, std::size_t to, std::string& out)>;

// Hands sink the map's entries as format writes them, in their order, a
// piece of entries at a time. The pieces of a window are formatted at
// once, one per part, and no more than a window is held: up to 32,768
// entries a part, so that a map of 300,000 entries is formatted in one
// window (in 3 ms where windows of 8,192 entries a part took 6.6; see the
// README).
void WriteEntries(const std::vector<ReviewedEntry>& entries, unsigned cpus,
                  const EntryFormat& format, const TextSink& sink) {
  constexpr std::size_t kLeastPerPart = 8192;
  constexpr std::size_t kMostPerPart = 32768;
  const std::size_t parts = PartsFor(entries.size(), kLeastPerPart, cpus);
  const std::size_t window = parts * kMostPerPart;
  std::vector<std::string> pieces(parts);
  for (std::size_t start = 0; start < entries.size(); start += window) {
    const std::size_t end = std::min(entries.size(), start + window);
    InParts(parts, end - start,
            [&](std::size_t part, std::size_t from, std::size_t to) {
              // Formatted in a string of the part's own and moved back:
              // the strings of pieces lie side by side, and growing them
              // in place from several threads would cost more than the
              // formatting. Room for the piece is made at once: a string
              // grown again and again touches twice the memory, and
              // fresh memory costs more here than the formatting.
              std::string piece = std::move(pieces[part]);
              piece.clear();
              std::size_t room = 0;
              for (std::size_t i = start + from; i < start + to; ++i) {
                room += kRoomPerEntry + 2 * (entries[i].replacement().size() +
                                             entries[i].match().size());
              }
              piece.reserve(room);
              if (from < to) format(start + from, start + to, piece);
              pieces[part] = std::move(piece);
            });
    for (const std::string& piece : pieces) {
      if (!piece.empty()) sink(piece);
    }
  }
}

// The warnings, then the notes, one a line, each with the file and
// line of the map it concerns before it ("FILE:LINE: ", as editors take
// them) and its code after it.
void WriteWarnings(const CheckRun& run, Marks marks, std::string& out,
                   const TextSink& sink) {
  const std::string file =
      ShownText(run.configName.empty() ? kConfigFileName : run.configName);
  bool headedWarnings = false;
  bool headedNotes = false;
  InReportOrder(run.warnings, [&](const CheckWarning& warning) {
    const bool note = SeverityOf(warning) == Severity::Note;
    bool& headed = note ? headedNotes : headedWarnings;
    if (!headed) {
      out += note ? "Notes:\n" : "Warnings:\n";
      headed = true;
    }
    std::string line = "  ";
    if (warning.facts.line > 0) {
      line += file + ":" + std::to_string(warning.facts.line) + ": ";
    }
    line += WarningText(warning, marks);
    line += " [";
    line += CodeWord(warning.code);
    line += "]";
    if (ColumnsOf(line) > kReportWidth) {
      std::vector<std::string> kept = ShownFacts(warning, marks);
      kept.push_back(file);
      line = WrapLine(line, kept, kReportWidth, "    ");
    }
    out += line;
    out += "\n";
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  });
}

}  // namespace

std::string TranscriptEnding(const std::string& transcript) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : transcript) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r' && c != '\a') {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  // The header's first word, as a line ends after it where the header
  // does not fit.
  const std::string_view scanningWord =
      kScanningText.substr(0, kScanningText.find(' '));
  std::string ending;
  for (const std::string& text : lines) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    if (text.starts_with(kScanningText) || text == kScanningTail ||
        text == scanningWord) {
      continue;
    }
    ending += text.substr(start) + "\n";
  }
  return ending;
}

void WriteTextReport(const CheckRun& run, Marks marks, const TextSink& sink) {
  std::string out;
  if (run.configRead) {
    out += "Name map: " + Counted(run.map.entries.size(), "entry", "entries") +
           " (" + MarksLegend(marks) + ")\n";
    sink(out);
    out.clear();
    const std::vector<ReviewedEntry>& entries = run.map.entries;
    WriteEntries(
        entries, run.cpus,
        [&](std::size_t from, std::size_t to, std::string& piece) {
          for (std::size_t i = from; i < to; ++i) {
            piece += "  line ";
            AppendNumber(piece, entries[i].line);
            piece += ": \"";
            AppendShownName(piece, entries[i].replacement(), marks);
            piece += "\" = \"";
            AppendShownName(piece, entries[i].match(), marks);
            piece += "\"\n";
          }
        },
        sink);
  }
  if (!run.area.hostDirectory.empty()) {
    const std::string dos = ShownText(run.area.dosDirectory);
    const std::string host = ShownText(run.area.hostDirectory);
    out += WrapLine("Area: " + dos + " is " + host + " (" +
                        Counted(FilesHandedToRewrite(run.area), "message file",
                                "message files") +
                        ")",
                    {dos, host}, kReportWidth, "  ");
    out += "\n";
  }
  WriteWarnings(run, marks, out, sink);
  out += "Changes, in the order of the names: " +
         Counted(run.changes.size(), "file", "files") + "\n";
  for (const FileChange& change : run.changes) {
    out += "  " + ShownText(change.directory + change.name) + "  ";
    if (change.created) {
      out += "created, ";
    } else if (change.emptied) {
      out += "emptied, ";
    }
    out += ShownField(change.fieldBefore, marks) + " -> " +
           ShownField(change.fieldAfter, marks);
    if (change.writes > 1) {
      out += " (" + std::to_string(change.writes) + " writes)";
    }
    if (change.sizeAfter != change.sizeBefore) {
      out += ", " + std::to_string(change.sizeBefore) + " bytes become " +
             std::to_string(change.sizeAfter);
    }
    out += "\n";
    if (out.size() >= kPiece) {
      sink(out);
      out.clear();
    }
  }
  out += "Ending:\n";
  const std::string ending = TranscriptEnding(run.transcript);
  std::size_t start = 0;
  while (start < ending.size()) {
    const std::size_t end = ending.find('\n', start);
    out += "  " + ShownText(ending.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  sink(out);
}

void WriteJsonReport(const CheckRun& run, const TextSink& sink) {
  JsonWriter json;
  const auto flush = [&] {
    if (json.text().size() >= kPiece) sink(json.DrainText());
  };
  json.BeginObject();
  json.Key("format");
  json.Number(kJsonFormat);
  json.Key("outcome");
  json.String(OutcomeWord(run.prediction.outcome));
  json.Key("tally");
  if (!run.prediction.tally) {
    json.Null();
  } else if (!run.prediction.tally->empty() &&
             run.prediction.tally->find_first_not_of("0123456789") ==
                 std::string::npos &&
             run.prediction.tally->size() < 18) {
    json.Number(std::stoll(*run.prediction.tally));
  } else {
    json.String(*run.prediction.tally);
  }
  json.Key("exit_status");
  json.Number(ExitStatusOf(run));
  json.Key("directory");
  json.BeginObject();
  TextOrHexOrNull(json, "dos_name", run.area.dosDirectory);
  TextOrHexOrNull(json, "path", run.area.hostDirectory);
  json.Key("message_files");
  json.Number(static_cast<std::int64_t>(FilesHandedToRewrite(run.area)));
  json.EndObject();
  json.Key("entries");
  json.BeginArray();
  sink(json.DrainText());
  const std::vector<ReviewedEntry>& entries = run.map.entries;
  WriteEntries(
      entries, run.cpus,
      [&](std::size_t from, std::size_t to, std::string& piece) {
        JsonWriter values;
        values.BeginArray();
        for (std::size_t i = from; i < to; ++i) {
          values.BeginObject();
          values.Key("line");
          values.Number(entries[i].line);
          TextOrHex(values, "replacement", entries[i].replacement());
          TextOrHex(values, "match", entries[i].match());
          values.EndObject();
        }
        // The piece goes on in the report's array: its own "[" gives way
        // to the comma after the piece before it.
        piece = values.DrainText();
        if (from == 0) {
          piece.erase(0, 1);
        } else {
          piece[0] = ',';
        }
      },
      sink);
  json.EndArray();
  json.Key("changes");
  json.BeginArray();
  for (std::size_t i = 0; i < run.changes.size(); ++i) {
    const FileChange& change = run.changes[i];
    json.BeginObject();
    TextOrHex(json, "path", change.directory + change.name);
    TextOrHex(json, "name", change.name);
    json.Key("line");
    const int line = i < run.changeLines.size() ? run.changeLines[i] : 0;
    if (line > 0) {
      json.Number(line);
    } else {
      json.Null();
    }
    TextOrHex(json, "name_before", WithoutFill(change.fieldBefore));
    TextOrHex(json, "name_after", WithoutFill(change.fieldAfter));
    json.Key("before");
    json.String(Hex(change.fieldBefore));
    json.Key("after");
    json.String(Hex(change.fieldAfter));
    json.Key("writes");
    json.Number(static_cast<std::int64_t>(change.writes));
    json.Key("size_before");
    json.Number(static_cast<std::int64_t>(change.sizeBefore));
    json.Key("size_after");
    json.Number(static_cast<std::int64_t>(change.sizeAfter));
    json.Key("created");
    json.Bool(change.created);
    json.Key("emptied");
    json.Bool(change.emptied);
    json.EndObject();
    flush();
  }
  json.EndArray();
  json.Key("warnings");
  json.BeginArray();
  InReportOrder(run.warnings, [&](const CheckWarning& warning) {
    json.BeginObject();
    json.Key("code");
    json.String(CodeWord(warning.code));
    json.Key("severity");
    json.String(SeverityWord(SeverityOf(warning)));
    json.Key("message");
    json.String(WarningText(warning, Marks::Utf8));
    json.Key("line");
    if (warning.facts.line > 0) {
      json.Number(warning.facts.line);
    } else {
      json.Null();
    }
    TextOrHexOrNull(json, "path", warning.facts.path);
    json.Key("stops_run");
    json.Bool(SeverityOf(warning) == Severity::StopsRun);
    json.EndObject();
    flush();
  });
  json.EndArray();
  TextOrHex(json, "transcript", run.transcript);
  json.EndObject();
  sink(json.DrainText() + "\n");
}

std::string TextReport(const CheckRun& run, Marks marks) {
  std::string whole;
  WriteTextReport(run, marks,
                  [&](std::string_view text) { whole.append(text); });
  return whole;
}

std::string JsonReport(const CheckRun& run) {
  std::string whole;
  WriteJsonReport(run, [&](std::string_view text) { whole.append(text); });
  return whole;
}

}  // namespace namemend
