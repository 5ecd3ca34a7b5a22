#include "shell/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tavrin {

bool AcquireSingleInstanceLock() {
  const char* env = std::getenv("TAVRIN_LOCK_FILE");
  std::string path = env && *env ? env : "/tmp/tavrin-instance.lock";
  // Opened read-only if need be, so that another user's lock file can still be tested.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // no lock can be taken here: do not stop the operator
  ::fchmod(fd, 0644);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  return true;  // fd stays open for the life of the process
}

}  // namespace tavrin
