#pragma once
// Reading named values from a section of an initialisation file, the way the suite's
// configuration files have always been read: names match without regard to case, only the first
// section of a name counts and in it the first occurrence of a key, blanks around a value go,
// a value wholly in quotes loses them, no inline comments, values cut to 254 characters.

#include <optional>
#include <string>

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

}  // namespace tavrin
