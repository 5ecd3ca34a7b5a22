#include <gtest/gtest.h>

#include "shell/NumberText.h"

using namespace tavrin;

TEST(NumberText, SinglePrecisionTable) {
  struct Case {
    float value;
    const char* text;
  } cases[] = {
      {3.0f, " 3"},          {0.0f, " 0"},
      {-3.0f, "-3"},         {0.5f, " .5"},
      {-0.25f, "-.25"},      {6.09f, " 6.09"},
      {0.1f, " .1"},         {1e-5f, " 1E-05"},
      {0.0001f, " .0001"},   {123456789.0f, " 1.234568E+08"},
      {1e7f, " 1E+07"},      {1234567.0f, " 1234567"},
      {-1234.5f, "-1234.5"}, {1.0f / 3.0f, " .3333333"},
      {0.00012f, " .00012"}, {2.5e-10f, " 2.5E-10"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumText(c.value), c.text) << c.value;
}

TEST(NumberText, DoublePrecisionAndGeneralForm) {
  EXPECT_EQ(NumText(0.1), " .1");
  EXPECT_EQ(NumText(1.0 / 3.0), " .333333333333333");
  EXPECT_EQ(NumText(123456789012.0), " 123456789012");
  EXPECT_EQ(NumText(1e15), " 1E+15");
  EXPECT_EQ(NumText(3), " 3");  // integers follow the double rule
  EXPECT_EQ(NumTextGeneral(2.5f), "2.5");
  EXPECT_EQ(NumTextGeneral(-0.5f), "-.5");
}

TEST(NumberText, NumberFromText) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"12.5", 12.5}, {"  -3", -3}, {"1 2 3", 123}, {"4.5E2", 450}, {"4.5D-1", 0.45}, {"abc", 0},
      {"", 0},        {".5x", 0.5}, {"7,5", 7},     {"1e", 1},      {"\t+8", 8},      {"-", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(NumFromText(c.text), c.value) << c.text;
  EXPECT_EQ(IntFromText("2.5"), 2);  // halves to even
  EXPECT_EQ(IntFromText("3.5"), 4);
  EXPECT_EQ(IntFromText("-7.6"), -8);
}
