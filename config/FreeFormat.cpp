#include "config/FreeFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace tavrin {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// A number as the suite writes it: sign, digits with an optional decimal point ("." only),
// optional exponent E or D. The whole token must be the number.
double ParseNumber(const std::string& raw) {
  std::string token = TrimBlanks(raw);
  if (token.empty()) return 0.0;
  std::string s;
  std::size_t i = 0;
  if (token[i] == '+' || token[i] == '-') s += token[i++];
  bool digits = false;
  while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) {
    s += token[i++];
    digits = true;
  }
  if (i < token.size() && token[i] == '.') {
    s += token[i++];
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) {
      s += token[i++];
      digits = true;
    }
  }
  if (!digits) throw std::runtime_error(kTypeMismatch);
  if (i < token.size() &&
      (token[i] == 'E' || token[i] == 'e' || token[i] == 'D' || token[i] == 'd')) {
    s += 'e';
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) s += token[i++];
    bool expDigits = false;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) {
      s += token[i++];
      expDigits = true;
    }
    if (!expDigits) throw std::runtime_error(kTypeMismatch);
  }
  if (i != token.size()) throw std::runtime_error(kTypeMismatch);

  const char* first = s.c_str();
  if (*first == '+') ++first;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(first, s.c_str() + s.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too small is zero; too large is an overflow.
    if (s.find("e-") != std::string::npos) return 0.0;
    throw std::runtime_error(kOverflow);
  }
  if (ec != std::errc()) throw std::runtime_error(kTypeMismatch);
  return value;
}

}  // namespace

FreeFormatInput::FreeFormatInput(std::string content) : text_(std::move(content)) {
  // A byte-order mark written by some Windows editors is not part of the first value.
  if (text_.rfind("\xEF\xBB\xBF", 0) == 0) pos_ = 3;
}

FreeFormatInput FreeFormatInput::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::system_error(errno ? errno : ENOENT, std::generic_category(), path);
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) throw std::system_error(EIO, std::generic_category(), path);
  return FreeFormatInput(ss.str());
}

bool FreeFormatInput::AtEnd() {
  std::size_t p = pos_;
  while (p < text_.size() && (IsBlank(text_[p]) || IsLineEnd(text_[p]))) ++p;
  return p >= text_.size();
}

void FreeFormatInput::SeekValue() {
  while (pos_ < text_.size() && (IsBlank(text_[pos_]) || IsLineEnd(text_[pos_]))) ++pos_;
  if (pos_ >= text_.size()) throw std::runtime_error(kInputPastEnd);
}

void FreeFormatInput::EndValue() {
  while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return;
  if (text_[pos_] == ',') {
    ++pos_;
  } else if (text_[pos_] == '\r') {
    ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
  } else if (text_[pos_] == '\n') {
    ++pos_;
  }
}

std::string FreeFormatInput::ReadText() {
  SeekValue();
  std::string value;
  if (text_[pos_] == '"') {
    ++pos_;
    // A missing closing quote ends the text at the line end.
    while (pos_ < text_.size() && text_[pos_] != '"' && !IsLineEnd(text_[pos_]))
      value += text_[pos_++];
    if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
    EndValue();
    return value;
  }
  while (pos_ < text_.size() && text_[pos_] != ',' && !IsLineEnd(text_[pos_]))
    value += text_[pos_++];
  EndValue();
  return TrimBlanks(value);
}

std::string FreeFormatInput::ReadNumberToken() {
  SeekValue();
  std::string token;
  if (text_[pos_] == '"') {
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && !IsLineEnd(text_[pos_]))
      token += text_[pos_++];
    if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
  } else {
    while (pos_ < text_.size() && text_[pos_] != ',' && !IsBlank(text_[pos_]) &&
           !IsLineEnd(text_[pos_]))
      token += text_[pos_++];
  }
  EndValue();
  return token;
}

double FreeFormatInput::ReadDouble() {
  return ParseNumber(ReadNumberToken());
}

float FreeFormatInput::ReadSingle() {
  double value = ReadDouble();
  if (std::fabs(value) > std::numeric_limits<float>::max()) throw std::runtime_error(kOverflow);
  return static_cast<float>(value);
}

short FreeFormatInput::ReadShort() {
  double value = std::nearbyint(ReadDouble());  // the default rounding mode: halves to even
  if (value < -32768.0 || value > 32767.0) throw std::runtime_error(kOverflow);
  return static_cast<short>(value);
}

std::string WriteTemporaryBeside(const std::string& path, const std::string& content) {
  namespace fs = std::filesystem;
  fs::path target(path);
  std::string temp =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  // The file gets ordinary permissions (mkstemp makes it private to its owner).
  bool ok = ::fchmod(fd, 0644) == 0;
  std::size_t written = 0;
  while (ok && written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(temp.c_str());
    throw std::system_error(err ? err : EIO, std::generic_category(), path);
  }
  return temp;
}

void WriteFileWhole(const std::string& path, const std::string& content) {
  std::string temp = WriteTemporaryBeside(path, content);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw std::system_error(err, std::generic_category(), path);
  }
}

}  // namespace tavrin
