// Shortened texts: how a text from outside is echoed, and how the log window cuts long lines.
// The expected texts are written out by hand; "é" is 2 bytes, "€" 3, "𝄞" 4, "…" the ellipsis.

#include <gtest/gtest.h>

#include <string>

#include "shell/Utf8Text.h"

using namespace tavrin;

namespace {

std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(Utf8Shortened, CutsAfterWholeCharactersAndMarksTheCut) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t max;
    std::string expected;
  } cases[] = {
      {"empty", "", 3, ""},
      {"shorter", "ab", 3, "ab"},
      {"exactly as long", "abc", 3, "abc"},
      {"longer", "abcd", 3, "abc…"},
      {"nothing kept", "abc", 0, "…"},
      // Counted in characters, not bytes: three 2-byte characters fit in 3.
      {"two-byte characters that fit", "ééé", 3, "ééé"},
      {"two-byte characters cut", "éééé", 3, "ééé…"},
      {"three- and four-byte characters cut", "a€𝄞b", 3, "a€𝄞…"},
      // A byte of no well-formed character counts as one; a cut never splits a character.
      {"a stray continuation byte",
       "a\x80"
       "é",
       2, "a\x80…"},
      {"a lead byte without its continuation",
       "\xC3"
       "ab",
       2,
       "\xC3"
       "a…"},
      {"a megabyte", Repeat("é", 500000), 64, Repeat("é", 64) + "…"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Shortened(c.text, c.max), c.expected) << c.what;
}

TEST(Utf8ShortenedLines, ShortensEachLongLineAndKeepsTheLineEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"empty", "", ""},
      {"short lines stay", "abc\r\nde\r\n", "abc\r\nde\r\n"},
      {"empty lines stay", "\n\nab\n", "\n\nab\n"},
      // The carriage return counts as a character of its line and goes with the cut.
      {"a long line among short ones", "ab\r\nabcdef\r\ncd\r\n", "ab\r\nabcd…\ncd\r\n"},
      {"a line of exactly four stays", "abc\r\n", "abc\r\n"},
      {"the last line without its end", "ab\nabcdefg", "ab\nabcd…"},
      {"bytes above four, characters not", "éééé\n", "éééé\n"},
      {"characters above four", "éééé€\n", "éééé…\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ShortenedLines(c.text, 4), c.expected) << c.what;
}

}  // namespace
