/*
 * Checks SinglePrintForm against literal texts, with tables that cover whole numbers, exponent
 * form, ties, carries, fractions, tiny values and the special values. A table goes to ExpectForms,
 * which compares row by row. Literals become float before the call, so the expected text belongs
 * to the nearest float and not always to the number as written.
 */
#include "core/print_form.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>

namespace namemend {
namespace {

struct FormCase {
  float value;
  const char* form;
};

// A mismatch does not stop the loop, so one run reports each wrong row together with its value.
// count must be the table's length, because the pointer carries no size.
void ExpectForms(const FormCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(SinglePrintForm(cases[i].value), cases[i].form)
        << "value " << static_cast<double>(cases[i].value);
  }
}

TEST(PrintFormTest, WholeNumbersBelowTenMillionPrintTheirDigits) {
  // Seven digits are the longest fixed form. 1000000 is trimmed to the digit 1 with exponent 6,
  // and FixedForm then puts the six zeros back.
  const FormCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},  // zero has a blank sign place, whatever its sign bit
      {1.0f, " 1"},
      {10.0f, " 10"},
      {1000000.0f, " 1000000"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {-1.0f, "-1"},
      {-9999999.0f, "-9999999"},
  };
  ExpectForms(cases, std::size(cases));
}

TEST(PrintFormTest, TenMillionAndAboveUseExponentForm) {
  // These values have eight or more whole digits, so the eighth decides the rounding: 1677721|5
  // goes up to 1677722, while 9999999|2 stays.
  const FormCase cases[] = {
      {10000000.0f, " 1E+07"},         {12345678.0f, " 1.234568E+07"},
      {12345664.0f, " 1.234566E+07"},  // 8th digit 4: rounds down
      {16777215.0f, " 1.677722E+07"},  {20000000.0f, " 2E+07"},
      {99999992.0f, " 9.999999E+07"},  {100000000.0f, " 1E+08"},
      {123456789.0f, " 1.234568E+08"},  // held as 123456792
      {-12345678.0f, "-1.234568E+07"}, {FLT_MAX, " 3.402823E+38"},
  };
  ExpectForms(cases, std::size(cases));
}

// A tie on the 8th digit rounds up, where round-half-even would go down.
TEST(PrintFormTest, ExactTieOnTheEighthDigitRoundsUp) {
  // The values lie below 2^24, where a float holds whole numbers exactly, so the final 5 is a true
  // tie: 1234566|5 gives 1234567.
  const FormCase cases[] = {
      {12345665.0f, " 1.234567E+07"},
      {10000005.0f, " 1.000001E+07"},
      {12345675.0f, " 1.234568E+07"},
      {-12345665.0f, "-1.234567E+07"},
  };
  ExpectForms(cases, std::size(cases));
}

TEST(PrintFormTest, RoundingCarryRaisesTheExponent) {
  const FormCase cases[] = {
      {19999998.0f, " 2E+07"},  // 1999999|8 carries through every digit
      {99999999.0f, " 1E+08"},  // held as 100000000
  };
  ExpectForms(cases, std::size(cases));
}

TEST(PrintFormTest, TallyStopsAtTwoToTheTwentyFourth) {
  // volatile makes the addition happen at run time with a stored float result. 16777217 has no
  // float of its own, and the tie goes to the even neighbour, 16777216.
  volatile float tally = 16777216.0f;
  tally = tally + 1.0f;
  EXPECT_EQ(tally, 16777216.0f);
  EXPECT_EQ(SinglePrintForm(tally), " 1.677722E+07");
}

TEST(PrintFormTest, FractionsUseFixedFormFromOneHundredthOn) {
  // 0.01f starts with exponent -3 and seven nines followed by a 7. The carry turns them into a
  // single 1 and raises the exponent to -2, the lowest that still gets fixed form, so the form
  // must be chosen after rounding.
  const FormCase cases[] = {
      {0.5f, " 0.5"},
      {1.5f, " 1.5"},
      {-0.25f, "-0.25"},
      {0.1f, " 0.1"},  // held as 0.100000001490116...
      {123.456f, " 123.456"},
      {1.0f / 3.0f, " 0.3333333"},
      {2.0f / 3.0f, " 0.6666667"},
      {999999.9375f, " 999999.9"},
      {0.01f, " 0.01"},  // held as 0.0099999997...: rounds up to 0.01
  };
  ExpectForms(cases, std::size(cases));
}

TEST(PrintFormTest, TinyValuesUseExponentFormWithNegativeExponent) {
  const FormCase cases[] = {
      {0.001f, " 1E-03"},
      {0.0025f, " 2.5E-03"},  // held as 0.00249999994...
      {-0.001f, "-1E-03"},
      {FLT_MIN, " 1.175494E-38"},
      {std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
  };
  ExpectForms(cases, std::size(cases));
}

TEST(PrintFormTest, InfinityAndNotANumberHaveAFixedForm) {
  // The sign bit shows for an infinity, but NAN has a blank sign place whatever its sign bit.
  const FormCase cases[] = {
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
  };
  ExpectForms(cases, std::size(cases));
}

}  // namespace
}  // namespace namemend
