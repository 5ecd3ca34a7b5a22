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
// text when it has at most maxCharacters characters, else its first maxCharacters characters
// and an ellipsis ("…"): how a text from outside is echoed without its bulk. The time taken
// grows with maxCharacters, not with the length of text.
std::string Utf8Shortened(const std::string& text, std::size_t maxCharacters);
// text with each of its lines (ended by '\n' or by the end of text) shortened as by
// Utf8Shortened; the line ends stay.
std::string Utf8ShortenedLines(const std::string& text, std::size_t maxCharacters);

}  // namespace tavrin
