#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

// The length in bytes of the character starting at text[i]: a lead byte with the continuation
// bytes it announces, or a single byte when that sequence is not there.
std::size_t CharacterBytes(const std::string& text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n = lead < 0x80                    ? 1
                  : lead >= 0xC2 && lead <= 0xDF ? 2
                  : lead >= 0xE0 && lead <= 0xEF ? 3
                  : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                 : 1;
  if (i + n > text.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

}  // namespace

std::size_t Utf8Length(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += CharacterBytes(text, i)) ++count;
  return count;
}

std::string Utf8Prefix(const std::string& text, std::size_t maxCharacters) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < maxCharacters; ++count)
    i += CharacterBytes(text, i);
  return text.substr(0, i);
}

std::string Utf8Shortened(const std::string& text, std::size_t maxCharacters) {
  std::string prefix = Utf8Prefix(text, maxCharacters);
  if (prefix.size() == text.size()) return prefix;
  return prefix + "\xE2\x80\xA6";
}

std::string Utf8ShortenedLines(const std::string& text, std::size_t maxCharacters) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A line of at most maxCharacters bytes has at most that many characters: copied as it is.
    if (end - start <= maxCharacters)
      out.append(text, start, end - start);
    else
      out += Utf8Shortened(text.substr(start, end - start), maxCharacters);
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace tavrin
