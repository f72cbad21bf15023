/*
 * Compares the writer's whole output with the expected text, once for nesting and commas and then
 * for single strings that need escaping or repair. The single strings are written outside any
 * container, so the output is just the quoted text.
 */
#include "check/json_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/case_name.h"

namespace namemend {
namespace {

TEST(JsonWriter, NestsWithCommasInTheirPlaces) {
  JsonWriter json;
  json.BeginObject();
  json.Key("a");
  json.Number(-3);
  json.Key("b");
  json.BeginArray();
  json.Bool(true);
  json.Null();
  // Empty containers in a row show that the comma between them comes from the outer array's flag,
  // while each inner one starts afresh.
  json.BeginObject();
  json.EndObject();
  json.BeginArray();
  json.EndArray();
  json.EndArray();
  json.Key("c");
  json.String("x");
  json.EndObject();
  EXPECT_EQ(json.text(), R"({"a":-3,"b":[true,null,{},[]],"c":"x"})");
}

struct EscapeCase {
  std::string text;
  std::string json;
};

class JsonStringTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, StringIsValidUtf8Json) {
  JsonWriter json;
  json.String(GetParam().text);
  EXPECT_EQ(json.text(), GetParam().json);
}

// The text with a NUL is given its length, since it would otherwise end at once. Literals are
// split after some hex escapes because a following 2 or b would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringTest,
    ::testing::Values(EscapeCase{"q\"b\\", R"("q\"b\\")"},
                      EscapeCase{"\r\n\t", R"("\r\n\t")"},
                      EscapeCase{std::string("\0\x01\x1f\x7f", 4),
                                 R"("\u0000\u0001\u001f\u007f")"},
                      EscapeCase{"\xC3\xA9", "\"\xC3\xA9\""},
                      // C1 controls in UTF-8 (CSI among them) as escapes.
                      EscapeCase{"\xC2\x80\xC2\x9B"
                                 "2J\xC2\xA0",
                                 "\"\\u0080\\u009b2J\xC2\xA0\""},
                      EscapeCase{"a\xFF"
                                 "b",
                                 "\"a\xEF\xBF\xBD"
                                 "b\""},
                      EscapeCase{"\xE2\x82", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) {
      return CaseName(info.param.text, info.index);
    });

}  // namespace
}  // namespace namemend
