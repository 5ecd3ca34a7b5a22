#pragma once

#include <optional>
#include <string>

namespace tavrin {

// Takes the computer-wide lock that marks a running copy of the program. False when another
// running copy holds it. The lock goes with the process, so a crashed copy never blocks the next
// start. TAVRIN_LOCK_FILE names another lock file (tests run copies side by side). The holder
// writes its process id into the file, so that a refused start can say who holds it.
bool AcquireSingleInstanceLock();

// The lock file: TAVRIN_LOCK_FILE, else /tmp/tavrin-instance.lock.
std::string SingleInstanceLockPath();

// The process that holds a lock file, as far as /proc tells.
struct LockHolder {
  long Pid = 0;
  std::string User;     // the login name, or the numeric user id when it has no name
  std::string Started;  // local start time, "YYYY-MM-DD HH:MM:SS"; empty when unknown
};

// The holder of the lock on path: the process id written in the file when that process is
// alive, else the flock owner that /proc/locks names for the file. Empty when none is found.
std::optional<LockHolder> FindLockHolder(const std::string& path);

// What a refused start adds to the "already running" message: which process holds the lock and
// how to end it; empty when the holder cannot be found.
std::string LockHolderText(const std::string& path);

}  // namespace tavrin
