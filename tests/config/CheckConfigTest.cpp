// tavrin --check-config on copies of the demo instrument: the real program, run as a separate
// process, prints start-up's messages and log lines in order and exits as start-up would.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "IniTestSupport.h"
#include "support/TempProgramDir.h"

namespace fs = std::filesystem;

namespace tavrin::test {
namespace {

std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool IsLogLine(const std::string& line) {
  // rfind with position 0 can only match at the start, so this is a prefix test.
  return line.rfind("log\t", 0) == 0;
}

std::vector<std::string> MessageLines(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  for (const std::string& line : lines)
    if (!IsLogLine(line)) messages.push_back(line);
  return messages;
}

// Every file of the directory tree with its size and modification time.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> Snapshot(
    const fs::path& root) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories and other non-regular entries are recorded with size 0, so only their
    // modification times are compared.
    std::uintmax_t size = entry.is_regular_file() ? entry.file_size() : 0;
    files[entry.path().string()] = {size, entry.last_write_time()};
  }
  return files;
}

ProcessResult Check(const TempProgramDir& dir) {
  // The temporary copy is passed as the program directory, so the check never sees the demo's own
  // files.
  return RunTavrin({"--check-config", "--program-dir", dir.Path().string()});
}

// The check foresees what start-up will do with the program directory itself.
TEST(CheckConfig, PredictsTheStartForTheProgramDirectory) {
  {  // a user-data directory copied from Windows in upper case is the user-data directory
    TempProgramDir dir;
    // With the user-data directory present in upper case, the check must print no message and exit
    // with 0.
    fs::create_directory(dir.File("USERDATA"));
    ProcessResult r = Check(dir);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(MessageLines(OutputLines(r.out)).empty()) << r.out;
  }
  {  // a dangling UserData link stops start-up, so it stops the check with the same message
    TempProgramDir dir;
    // The link points at "gone", which is never created, so the link dangles.
    fs::create_symlink(dir.File("gone"), dir.File("UserData"));
    ProcessResult r = Check(dir);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    const auto messages = MessageLines(OutputLines(r.out));
    ASSERT_EQ(messages.size(), 1u) << r.out;
    EXPECT_NE(messages[0].find("User Data Directory " + dir.File("UserData") + " is invalid"),
              std::string::npos)
        << messages[0];
  }
  {  // a program directory whose name also occurs earlier in its path
    TempProgramDir dir;
    // The nested path is microprobe/probe. Only the top-level regular files are copied into it.
    const fs::path nested = dir.Path() / "microprobe" / "probe";
    fs::create_directories(nested.parent_path());
    fs::create_directory(nested);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), nested / entry.path().filename());
    ProcessResult r = RunTavrin({"--check-config", "--program-dir", nested.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
}

TEST(CheckConfig, ReportsAProgramDirectoryThatCannotBeWritten) {
  // Permissions do not stop the superuser, so the check would pass and this test would prove
  // nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write anywhere";
  TempProgramDir dir;
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);
  ProcessResult r = Check(dir);
  // Write permission is restored right after the run, before any expectation can fail, so the
  // temporary directory can still be removed.
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(r.exitCode, 1) << r.out;
  const auto messages = MessageLines(OutputLines(r.out));
  ASSERT_EQ(messages.size(), 1u) << r.out;
  // The one message must name InitFiles and carry the system's permission error text.
  EXPECT_NE(messages[0].find("InitFiles"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("Permission denied"), std::string::npos) << messages[0];
}

TEST(CheckConfig, DemoInstrumentPassesAndNothingIsWritten) {
  TempProgramDir dir;
  const auto before = Snapshot(dir.Path());
  ProcessResult r = Check(dir);
  std::vector<std::string> lines = OutputLines(r.out);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(MessageLines(lines).empty()) << r.out;
  // The first run would create the user-data directory; the check only says so.
  ASSERT_FALSE(lines.empty());
  // Start-up would create UserData; the check only logs that, as its very first output line.
  EXPECT_EQ(lines.front(), "log\tStart-up would create " + dir.File("UserData"));
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) { return l.rfind("log\tWelcome to ", 0) == 0; }),
            lines.end())
      << r.out;
  // Comparing sizes and times of every file shows that no file was created or changed.
  EXPECT_EQ(Snapshot(dir.Path()), before) << "the check created or changed a file";
}

TEST(CheckConfig, StageWVariantPasses) {
  TempProgramDir dir;
  // The stage-w variant sits beside the demo directory, and its files overwrite the copied ones.
  const fs::path variant = fs::path(TAVRIN_DEMO_DIR).parent_path() / "demo-variants" / "stage-w";
  for (const auto& entry : fs::directory_iterator(variant))
    fs::copy_file(entry.path(), dir.Path() / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  ProcessResult r = Check(dir);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_TRUE(MessageLines(OutputLines(r.out)).empty()) << r.out;
}

struct BrokenCase {
  std::string name;
  // Edits the temporary copy so that start-up meets the broken setting.
  std::function<void(const TempProgramDir&)> breakIt;
  // The message lines expected, with {ini} standing for the configuration file's path.
  std::vector<std::string> messages;
  // The code the check must exit with: 0 when start-up goes on, 1 when it ends.
  int exitCode;
};

std::string Expand(std::string text, const std::string& ini) {
  const std::string marker = "{ini}";
  // Every occurrence is replaced; for example "Unable to open file {ini}" becomes the copy's
  // KALVORAN.INI path.
  for (std::size_t at; (at = text.find(marker)) != std::string::npos;)
    text.replace(at, marker.size(), ini);
  return text;
}

std::function<void(const TempProgramDir&)> SetKey(const std::string& section,
                                                  const std::string& key,
                                                  const std::string& value) {
  // The lambda captures by value, so section, key and value stay valid after SetKey returns.
  return [=](const TempProgramDir& dir) {
    dir.Write("KALVORAN.INI", WithKey(dir.Read("KALVORAN.INI"), section, key, value));
  };
}

TEST(CheckConfig, BrokenConfigurationsPrintTheMessageAndExitAsStartUpWould) {
  const std::vector<BrokenCase> cases = {
      {"a value that takes its default: start-up goes on",
       SetKey("Software", "RealTimeInterval", "0,5"),
       {"exclamation\tInitINI\tReal Time Timer Interval out of range in {ini}"},
       0},
      {"a value that ends start-up",
       SetKey("Software", "LogWindowInterval", "0.05"),
       {"exclamation\tInitINI\tLog Window Timer Interval out of range in {ini}"},
       1},
      {"a 16-bit overflow",
       SetKey("Software", "LogWindowFontSize", "70000"),
       {"critical\tInitINI\tOverflow"},
       1},
      {"an interface of another program of the suite",
       SetKey("Hardware", "InterfaceType", "3"),
       {"exclamation\tTavrin\tTavrin will only operate with the Brevik interface"},
       1},
      {"the TCP interface without its address ends before the refusal",
       [](const TempProgramDir& dir) {
         // Interface type 2 is set together with a service port, leaving the address blank, so
         // this message comes before the refusal of the interface.
         std::string ini = WithKey(dir.Read("KALVORAN.INI"), "Hardware", "InterfaceType", "2");
         dir.Write("KALVORAN.INI", WithKey(ini, "Hardware", "WDS_ServicePort", "5025"));
       },
       {"exclamation\tInitINI\tWDS IP address (TCP/IP interface) is blank in {ini}"},
       1},
      {"too many spectrometers",
       SetKey("Hardware", "NumberOfFixedSpecs", "5"),
       {"exclamation\tInitINI\tToo many total spectrometers defined in {ini}"},
       1},
      {"no configuration file",
       [](const TempProgramDir& dir) { dir.Remove("KALVORAN.INI"); },
       {"exclamation\tInitINI\tUnable to open file {ini}"},
       1},
  };
  for (const BrokenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempProgramDir dir;
    c.breakIt(dir);
    ProcessResult r = Check(dir);
    std::vector<std::string> lines = OutputLines(r.out);
    std::vector<std::string> expected;
    // Each case gets a fresh directory, so its expected paths are expanded against that case's own
    // INI path.
    for (const std::string& m : c.messages) expected.push_back(Expand(m, dir.File("KALVORAN.INI")));
    EXPECT_EQ(MessageLines(lines), expected) << r.out;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    // When start-up ends, it ends right after its message.
    if (c.exitCode == 1 && !lines.empty()) {
      EXPECT_EQ(lines.back(), expected.back());
    }
  }
}

TEST(CheckConfig, LogLinesAndMessagesKeepTheOrderInWhichTheyHappen) {
  TempProgramDir dir;
  // No stage motors only gives a logged warning, while an image interface type of 9 raises a
  // message; the test needs both to appear.
  std::string ini = WithKey(dir.Read("KALVORAN.INI"), "Hardware", "NumberOfStageMotors", "0");
  ini = WithKey(ini, "Image", "ImageInterfaceType", "9");
  dir.Write("KALVORAN.INI", ini);
  ProcessResult r = Check(dir);
  std::vector<std::string> lines = OutputLines(r.out);
  const std::string path = dir.File("KALVORAN.INI");
  auto warning =
      std::find(lines.begin(), lines.end(), "log\tWarning- No stage motors defined in " + path);
  auto message = std::find(lines.begin(), lines.end(),
                           "exclamation\tInitINI\tImage Interface Type is out of range in " + path);
  ASSERT_NE(warning, lines.end()) << r.out;
  ASSERT_NE(message, lines.end()) << r.out;
  // The warning must come out first, keeping the order in which the two happen.
  EXPECT_LT(warning - lines.begin(), message - lines.begin());
}

}  // namespace
}  // namespace tavrin::test
