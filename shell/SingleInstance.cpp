#include "shell/SingleInstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace tavrin {

std::string SingleInstanceLockPath() {
  const char* env = std::getenv("TAVRIN_LOCK_FILE");
  return env && *env ? env : "/tmp/tavrin-instance.lock";
}

bool AcquireSingleInstanceLock() {
  std::string path = SingleInstanceLockPath();
  // Opened read-only if need be, so that another user's lock file can still be tested.
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return true;  // no lock can be taken here: do not stop the operator
  ::fchmod(fd, 0644);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  if (writable) {
    std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
    if (::ftruncate(fd, 0) == 0) {
      [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
  }
  return true;  // fd stays open for the life of the process
}

namespace {

bool ProcessAlive(long pid) {
  struct stat st {};
  return pid > 0 && ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

// The owner of a flock on the file's inode, from /proc/locks ("1: FLOCK ADVISORY WRITE 1234
// 08:01:5678 0 EOF"; the device is written as major:minor in hexadecimal).
long FlockOwner(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string number, kind, advisory, mode, device;
    long pid = 0;
    if (!(in >> number >> kind)) continue;
    if (kind == "->") in >> kind;  // a waiter
    if (!(in >> advisory >> mode >> pid >> device)) continue;
    if (kind != "FLOCK") continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (inode == static_cast<unsigned long long>(st.st_ino) && major == ::major(st.st_dev) &&
        minor == ::minor(st.st_dev))
      return pid;
  }
  return 0;
}

std::string StartTime(long pid) {
  // Field 22 of /proc/PID/stat is the start in clock ticks after boot; the command name in
  // parentheses may hold blanks, so the fields are counted after its closing parenthesis.
  std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int i = 3; i <= 22 && fields >> field; ++i)
    if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
  std::ifstream procStat("/proc/stat");
  std::string line;
  long long boot = 0;
  while (std::getline(procStat, line))
    if (line.rfind("btime ", 0) == 0) boot = std::atoll(line.c_str() + 6);
  long hz = ::sysconf(_SC_CLK_TCK);
  if (ticks == 0 || boot == 0 || hz <= 0) return "";
  std::time_t started = static_cast<std::time_t>(boot + static_cast<long long>(ticks / hz));
  std::tm local{};
  if (!::localtime_r(&started, &local)) return "";
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

}  // namespace

std::optional<LockHolder> FindLockHolder(const std::string& path) {
  long pid = 0;
  {
    std::ifstream file(path);
    file >> pid;
  }
  // /proc/locks has the last word: a copy that could not write the file (another user's) leaves
  // an older holder's number in it.
  long owner = FlockOwner(path);
  if (owner > 0) pid = owner;
  if (!ProcessAlive(pid)) return std::nullopt;
  LockHolder holder;
  holder.Pid = pid;
  struct stat st {};
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(st.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
      holder.User = found->pw_name;
    else
      holder.User = std::to_string(st.st_uid);
  }
  holder.Started = StartTime(pid);
  return holder;
}

std::string LockHolderText(const std::string& path) {
  std::optional<LockHolder> holder = FindLockHolder(path);
  if (!holder) return "";
  std::string pid = std::to_string(holder->Pid);
  std::string text = "The running copy is process " + pid;
  if (!holder->User.empty()) text += " of user " + holder->User;
  if (!holder->Started.empty()) text += ", started " + holder->Started;
  text += " (it holds the lock file " + path + "). To end it, close its main window, or type\n" +
          "kill " + pid + "\nin a terminal (as that user, or as root).";
  return text;
}

}  // namespace tavrin
