#pragma once
// The main configuration file reader's public helpers: the list splitters used for keys that
// hold several comma-separated values, and the hook through which the desktop tells the reader
// which fonts are installed.

#include <span>
#include <string>

namespace tavrin {

// Split text at commas (ListSeparator) into list entries 1..count; entry 0 is unused.
// Blanks are kept; pieces beyond count are ignored; entries beyond the last piece keep their
// value. An empty text or a count below 1 is reported (exclamation box titled with the
// routine's name) and sets ErrorFlag. The reals are the number at the start of each piece
// (blanks ignored, "." decimal point, E or D exponent), 0 when a piece has none; a number beyond
// single precision is the run-time error "Overflow".
[[nodiscard]] bool InitParseStringToString(const std::string& text, int count,
                                           std::span<std::string> list);
[[nodiscard]] bool InitParseStringToReal(const std::string& text, int count, std::span<float> list);

// Desktop services the reader needs but must not depend on.
struct IniDesktop {
  // True when a screen font of exactly this name (letter case included) is installed.
  // Without a desktop no font is known, so the log font keeps its name.
  bool (*IsScreenFont)(const std::string& name) = nullptr;
};
IniDesktop& InitDesktop();

}  // namespace tavrin
