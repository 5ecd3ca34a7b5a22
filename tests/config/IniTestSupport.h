#pragma once
// Shared helpers of the configuration reader tests: a small program directory with a
// KALVORAN.INI of the test's choosing, and edits of an INI text.

#include <string>
#include <vector>

#include "support/TempProgramDir.h"

namespace tavrin::test {

// The INI text with key set to value in section (added when absent; the section too).
// Keeps the text's line ends (CR LF or LF).
std::string WithKey(const std::string& ini, const std::string& section, const std::string& key,
                    const std::string& value);

// The INI text without the key's line in section.
std::string WithoutKey(const std::string& ini, const std::string& section, const std::string& key);

}  // namespace tavrin::test
