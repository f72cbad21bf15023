// Whether standard output takes UTF-8, as the POSIX host reads it off the
// locale environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/system_host.h"

namespace namemend {
namespace {

// LocaleEnvironment::Set takes an index into this array, so the order here must match the calls in
// the test: 0 is LC_ALL, 1 LC_CTYPE, 2 LANG.
constexpr const char* kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};

// Sets the three variables for one test and puts them back after it.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (const char* variable : kVariables) {
      const char* value = std::getenv(variable);
      // Unset and empty are kept apart, since both are restored as they were. The value is copied
      // because a later setenv may invalidate what getenv returned.
      saved_.push_back(value == nullptr ? std::nullopt
                                        : std::optional<std::string>(value));
    }
  }
  ~LocaleEnvironment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) Set(i, saved_[i]);
  }
  // A copy would put the variables back a second time when it was destroyed.
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

  static void Set(std::size_t variable,
                  const std::optional<std::string>& value) {
    if (value) {
      // The final 1 makes setenv replace a value that is already there.
      setenv(kVariables[variable], value->c_str(), 1);
    } else {
      unsetenv(kVariables[variable]);
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

struct LocaleCase {
  const char* name;
  std::optional<std::string> lcAll;
  std::optional<std::string> lcCtype;
  std::optional<std::string> lang;
  bool utf8;
};

class OutputTakesUtf8Test : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(OutputTakesUtf8Test, FirstLocaleVariableSetDecides) {
  const LocaleCase& c = GetParam();
  // Must be built before the first Set, so that it saves the caller's values; its destructor
  // restores them when the test ends.
  const LocaleEnvironment environment;
  LocaleEnvironment::Set(0, c.lcAll);
  LocaleEnvironment::Set(1, c.lcCtype);
  LocaleEnvironment::Set(2, c.lang);
  EXPECT_EQ(OutputTakesUtf8(), c.utf8);
}

const std::optional<std::string> kUnset;

// The rows pin the precedence: with LC_ALL "C" and LANG "en_US.UTF-8" the answer is false, while
// an empty LC_ALL lets LANG decide and gives true.
INSTANTIATE_TEST_SUITE_P(
    Locales, OutputTakesUtf8Test,
    ::testing::Values(
        LocaleCase{"NoneSetIsTheCLocale", kUnset, kUnset, kUnset, false},
        LocaleCase{"LangUtf8", kUnset, kUnset, "en_US.UTF-8", true},
        LocaleCase{"LowerCaseWithoutHyphen", kUnset, kUnset, "C.utf8", true},
        LocaleCase{"WithModifier", kUnset, kUnset, "de_DE.UTF-8@euro", true},
        LocaleCase{"CodeSetAlone", kUnset, "UTF-8", kUnset, true},
        LocaleCase{"LatinCodeSet", kUnset, kUnset, "de_DE.ISO-8859-1", false},
        LocaleCase{"NoCodeSet", kUnset, kUnset, "en_US", false},
        LocaleCase{"PosixLocale", kUnset, kUnset, "POSIX", false},
        LocaleCase{"LcAllBeforeLang", "C", kUnset, "en_US.UTF-8", false},
        LocaleCase{"LcCtypeBeforeLang", kUnset, "C.UTF-8", "C", true},
        LocaleCase{"EmptyLcAllIsPassedOver", "", kUnset, "en_US.UTF-8", true}),
    [](const ::testing::TestParamInfo<LocaleCase>& info) {
      // Becomes part of the test's name, so each row's name must be unique and free of spaces and
      // punctuation.
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace namemend
