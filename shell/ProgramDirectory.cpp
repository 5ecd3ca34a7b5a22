#include "shell/ProgramDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace tavrin {

std::string DefaultProgramDirectory(const std::string& exeDir, const std::string& dataHome) {
  std::error_code ec;
  if (fs::exists(fs::path(exeDir) / "KALVORAN.INI", ec) || dataHome.empty()) return exeDir;
  const fs::path demo = (fs::path(exeDir) / ".." / "share" / "tavrin" / "demo").lexically_normal();
  const fs::path mine = fs::path(dataHome) / "tavrin" / "instrument";
  if (fs::exists(mine / "KALVORAN.INI", ec)) return mine.string();
  if (!fs::exists(demo / "KALVORAN.INI", ec)) return exeDir;
  // Copied beside, then renamed: an interrupted first start leaves no half copy behind.
  const fs::path partial = mine.string() + ".partial";
  fs::remove_all(partial, ec);
  fs::create_directories(partial, ec);
  if (!ec) fs::copy(demo, partial, fs::copy_options::recursive, ec);
  if (!ec) fs::rename(partial, mine, ec);
  if (ec) {
    fs::remove_all(partial, ec);
    return exeDir;
  }
  return mine.string();
}

std::string UserDataHome() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') return xdg;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share";
  return "";
}

}  // namespace tavrin
