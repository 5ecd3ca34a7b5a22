#pragma once
// Reading named values from a section of an initialisation file, the way the suite's
// configuration files have always been read: names match without regard to case, only the first
// section of a name counts and in it the first occurrence of a key, blanks around a value go,
// a value wholly in quotes loses them, no inline comments, values cut to 254 characters (never
// inside one). A file is read once and then looked up in memory until it changes on disk, it is
// forgotten, or the program state is reset.

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// The value text of key in section, or nullopt when the file, section or key is missing.
std::optional<std::string> IniReadValue(const std::string& file, const std::string& section,
                                        const std::string& key);
std::string IniReadString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
// The leading signed decimal integer of the value (0 when it has none); the default when
// the key is missing.
long long IniReadInt(const std::string& file, const std::string& section, const std::string& key,
                     long long defaultValue);

// One key line of a file: the section it stands in ("" before the first section) and the key's
// name, both as written.
struct IniKey {
  std::string Section;
  std::string Key;
};
// Every key line of the file in file order, so that a reader can refuse the names it does not
// know; comment lines (";" or "#") and lines without "=" are not keys. Empty when the file is
// missing.
std::vector<IniKey> IniReadKeys(const std::string& file);

// Forgets what was read of file, or of every file when file is empty, so that the next lookup
// reads it again. Whoever rewrites an initialisation file while the program runs calls it (a
// rewrite of the same size within the file system's time step would otherwise go unseen);
// ShellCoreResetState forgets every file.
void IniFileForget(const std::string& file = "");
// While one lives, lookups in file use what was read of it without asking the disk again, so
// that a reader looking up hundreds of keys at once costs one read and sees one state of the file.
class IniFileHold {
 public:
  explicit IniFileHold(std::string file);
  ~IniFileHold();
  IniFileHold(const IniFileHold&) = delete;
  IniFileHold& operator=(const IniFileHold&) = delete;

 private:
  std::string file_;
};

// How many times the reader has opened a file since the program started (for tests).
std::size_t IniFileOpenCount();

}  // namespace tavrin
