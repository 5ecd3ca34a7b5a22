#pragma once
// Free-format sequential input, the way the suite's instrument files are read: values are
// separated by commas or line ends, numbers also by blanks, and a text may be enclosed in double
// quotes (a quoted text is also ended by its closing quote, so quoted texts may stand side by
// side separated by blanks). CR LF and LF line ends read alike.
//
// Reading past the end, a number field that is not a number and a number too large for its
// type are run-time errors (std::runtime_error), reported by the reader's own handler.

#include <cstddef>
#include <string>

namespace tavrin {

class FreeFormatInput {
 public:
  explicit FreeFormatInput(std::string content);

  // Reads a whole file; an open or read failure throws std::system_error naming the path.
  static FreeFormatInput FromFile(const std::string& path);

  // The next value as text: a quoted text without its quotes, or an unquoted text up to the
  // next comma or line end without surrounding blanks.
  std::string ReadText();
  // The next value as a number; an empty value reads as 0.
  double ReadDouble();
  float ReadSingle();  // "Overflow" beyond single precision
  short ReadShort();   // rounded (halves to even); "Overflow" outside -32768..32767

  // True when only blanks and line ends are left.
  bool AtEnd();

 private:
  // Skips blanks, tabs and line ends before a value; throws at the end of the input.
  void SeekValue();
  // After a value: skips blanks and takes one comma or one line end, if there is one.
  void EndValue();
  std::string ReadNumberToken();

  std::string text_;
  std::size_t pos_ = 0;
};

// The messages of the run-time errors above, as the system words them.
inline constexpr const char* kInputPastEnd = "Input past end of file";
inline constexpr const char* kTypeMismatch = "Type mismatch";
inline constexpr const char* kOverflow = "Overflow";

// Writes content, flushed to the disk, to a new hidden file in the directory of path and
// returns its name; the caller renames or links it into place.
std::string WriteTemporaryBeside(const std::string& path, const std::string& content);

// Replaces the file at path with content without ever leaving it half-written: the content goes
// to a temporary file in the same directory, which is then renamed into place.
void WriteFileWhole(const std::string& path, const std::string& content);

}  // namespace tavrin
