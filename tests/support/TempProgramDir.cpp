#include "support/TempProgramDir.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "config/data/Paths.h"
#include "shell/IO.h"
#include "shell/IniFile.h"
#include "shell/RunState.h"
#include "shell/StateReset.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tavrin::test {

namespace {

// The environment of a child run: the caller's additions first, so that they win over what
// this process has (getenv takes the first); the windows' remembered places in a directory of
// this test process, never the real user's.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
  // Never destroyed, so that the removal at exit still has the name.
  static const std::string& config = *new std::string([] {
    std::string dir = (fs::temp_directory_path() / "tavrin-config-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return std::string();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(config, ec);
    });
    return dir;
  }());
  std::vector<std::string> all = env;
  if (!config.empty()) all.push_back("XDG_CONFIG_HOME=" + config);
  for (char** e = environ; *e; ++e) all.emplace_back(*e);
  return all;
}

}  // namespace

TempProgramDir::TempProgramDir(bool copyDemo) {
  std::string pattern = (fs::temp_directory_path() / "tavrin-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (!copyDemo) return;
  for (const auto& entry : fs::directory_iterator(TAVRIN_DEMO_DIR)) {
    std::string name = entry.path().filename().string();
    if (name == "UserData" || name == "KALVORAN.ERR" || name == "PROCESS.DAT") continue;
    fs::copy(entry.path(), path_ / name, fs::copy_options::recursive);
  }
}

TempProgramDir::~TempProgramDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void TempProgramDir::Write(const std::string& name, const std::string& content) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  IniFileForget((path_ / name).string());
}

std::string TempProgramDir::Read(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void TempProgramDir::Remove(const std::string& name) const {
  fs::remove_all(path_ / name);
  IniFileForget((path_ / name).string());
}

void ResetProgramState() {
  tavrin::ResetProgramState();
}

void TempProgramDir::SetPaths() const {
  // What InitFiles derives for the shell's own files, without running it.
  auto& p = Paths();
  p.ProgramName = "Tavrin";
  p.ExeName = "TAVRIN";
  p.ProgramPath = path_.string() + "/";
  p.HelpFile = p.ProgramPath + "KALVORAN.HTM";
  p.MainIniFile = p.ProgramPath + "KALVORAN.INI";
  p.ErrorLogFile = p.ProgramPath + "KALVORAN.ERR";
  p.ProcessFlagsFile = p.ProgramPath + "PROCESS.DAT";
}

ProcessResult RunTavrin(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        int timeoutSeconds) {
  std::string outFile = (fs::temp_directory_path() / "tavrin-out-XXXXXX").string();
  std::string errFile = (fs::temp_directory_path() / "tavrin-err-XXXXXX").string();
  int outFd = ::mkstemp(outFile.data());
  int errFd = ::mkstemp(errFile.data());

  std::vector<std::string> argStrings{TAVRIN_EXECUTABLE};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings = ChildEnvironment(env);
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  ProcessResult result;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        result.exitCode = -2;  // timed out
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (result.exitCode != -2) result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(outFd);
  ::close(errFd);
  auto slurp = [](const std::string& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  result.out = slurp(outFile);
  result.err = slurp(errFile);
  fs::remove(outFile);
  fs::remove(errFile);
  return result;
}

int SpawnProcess(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<std::string> envStrings = ChildEnvironment(env);
  std::vector<char*> envp, argv;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool WaitForFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 50 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return std::filesystem::exists(path);
}

int SignalAndWait(int pid, int signal, int& status, int seconds) {
  ::kill(pid, signal);
  pid_t ended = 0;
  for (int i = 0; i < seconds * 50 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == pid) return pid;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return 0;
}

}  // namespace tavrin::test
