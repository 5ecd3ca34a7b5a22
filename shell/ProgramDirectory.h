#pragma once
// The program directory when none is given: the executable's own directory when it holds a
// configuration (a program directory laid out by hand), else the user's own copy of the
// installed demo instrument, made on the first start.

#include <string>

namespace tavrin {

// exeDir: the directory of the executable; dataHome: the user's data directory
// ($XDG_DATA_HOME, else ~/.local/share). The user's copy is dataHome/tavrin/instrument, copied
// from exeDir/../share/tavrin/demo when it does not exist yet; a copy that exists is used as it
// is. Returns exeDir when there is neither a configuration nor an installed demo.
std::string DefaultProgramDirectory(const std::string& exeDir, const std::string& dataHome);

// The user's data directory as the desktop defines it; empty when there is no home.
std::string UserDataHome();

}  // namespace tavrin
