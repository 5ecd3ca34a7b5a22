#pragma once
// Lengths and cuts of UTF-8 texts in characters, so that a cut never leaves half a character.
// A byte that does not belong to a well-formed character counts as one character of its own.

#include <cstddef>
#include <string>

namespace tavrin {

// The number of characters in text.
std::size_t Utf8Length(const std::string& text);
// The first maxCharacters characters of text (all of it when it is shorter).
std::string Utf8Prefix(const std::string& text, std::size_t maxCharacters);

}  // namespace tavrin
