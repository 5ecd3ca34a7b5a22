// column-sim: a column control on a pseudo-terminal, for tests and the demo without a column.
//
// Opens a pseudo-terminal, prints the device path to point [Serial] PortDevice at, and answers
// each carriage-return framed command as the column would: "ACCS" gives "!0 <kV>", anything
// else "!3" (format error). Line feeds and surrounding blanks of a command are ignored.
// Options make it misbehave on purpose; it runs until interrupted.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Options {
  std::string kilovolts = "15";
  bool noReply = false;
  bool noBang = false;
  bool longReply = false;
  double delaySeconds = 0;
  bool verbose = false;
};

volatile std::sig_atomic_t stopRequested = 0;

void Stop(int) {
  stopRequested = 1;
}

void Usage() {
  std::fputs(
      "usage: column-sim [options]\n"
      "  --kv VALUE     accelerating voltage reported by ACCS (default 15)\n"
      "  --no-reply     never answer\n"
      "  --no-bang      answer without the leading \"!\"\n"
      "  --long         answer with a 40-character line\n"
      "  --delay SECS   wait this long before each answer\n"
      "  --verbose      write each command and answer to standard error\n",
      stderr);
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--kv" && hasValue) {
      o.kilovolts = argv[++i];
    } else if (a == "--delay" && hasValue) {
      char* end = nullptr;
      o.delaySeconds = std::strtod(argv[++i], &end);
      if (*end != '\0' || o.delaySeconds < 0) return false;
    } else if (a == "--no-reply") {
      o.noReply = true;
    } else if (a == "--no-bang") {
      o.noBang = true;
    } else if (a == "--long") {
      o.longReply = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else {
      return false;
    }
  }
  return true;
}

std::string Trimmed(const std::string& text) {
  const std::size_t b = text.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(" \t\n") - b + 1);
}

std::string Answer(const std::string& command, const Options& o) {
  std::string line = command == "ACCS" ? "!0 " + o.kilovolts : "!3";
  if (o.longReply) line = "!0 " + std::string(37, '9');
  if (o.noBang) line.erase(0, 1);
  return line + "\r";
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    Usage();
    return 2;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    std::perror("column-sim: pseudo-terminal");
    return 1;
  }
  const char* name = ::ptsname(master);
  if (!name) {
    std::perror("column-sim: ptsname");
    return 1;
  }
  const std::string device = name;
  // Holding the far end open keeps the pseudo-terminal alive between the program's visits;
  // raw, so nothing is echoed back before the program sets its own modes.
  const int keep = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keep >= 0) {
    termios tio{};
    if (::tcgetattr(keep, &tio) == 0) {
      ::cfmakeraw(&tio);
      ::tcsetattr(keep, TCSANOW, &tio);
    }
  }
  std::printf("%s\n", device.c_str());
  std::fflush(stdout);

  struct sigaction sa {};
  sa.sa_handler = Stop;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  std::string command;
  while (!stopRequested) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] != '\r') {
        command += buffer[i];
        continue;
      }
      const std::string received = Trimmed(command);
      command.clear();
      if (options.verbose) std::fprintf(stderr, "column-sim: received \"%s\"\n", received.c_str());
      if (options.noReply) continue;
      // In short steps, so that an interrupt still ends a long delay at once.
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::duration<double>(options.delaySeconds);
      while (!stopRequested && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (stopRequested) break;
      const std::string answer = Answer(received, options);
      if (options.verbose)
        std::fprintf(stderr, "column-sim: answered \"%.*s\"\n", static_cast<int>(answer.size() - 1),
                     answer.c_str());
      WriteAll(master, answer);
    }
  }
  if (keep >= 0) ::close(keep);
  ::close(master);
  return 0;
}
