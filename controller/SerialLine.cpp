/*
 * Implements the serial line on a POSIX terminal. MakeSerialLine hands out a TermiosLine, whose
 * Open turns the settings text into terminal modes through SerialLineModes and claims the port for
 * exclusive use. Reads take one character without waiting and tell a hung-up device from an empty
 * buffer by polling. Writes refuse text that would push the driver's output queue past
 * SerialBufferSize. Line errors come from the driver's interrupt counters, compared with a
 * snapshot taken at Open and renewed by each TakeLineEvents.
 */
#include "controller/SerialLine.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "shell/NumberText.h"

namespace tavrin {

namespace {

std::string SystemError(int error) {
  return std::strerror(error);
}

// Only the listed rates up to 19200 are accepted; any other, such as 38400, returns false and
// leaves speed unchanged.
bool BaudConstant(int baud, speed_t& speed) {
  static constexpr struct {
    int baud;
    speed_t speed;
  } kRates[] = {{110, B110},   {134, B134},   {150, B150},   {200, B200},
                {300, B300},   {600, B600},   {1200, B1200}, {1800, B1800},
                {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200}};
  for (const auto& r : kRates) {
    if (r.baud == baud) {
      speed = r.speed;
      return true;
    }
  }
  return false;
}

class TermiosLine : public SerialLine {
 public:
  ~TermiosLine() override { Close(); }

  bool Open(const std::string& device, const std::string& settingsText, int handShaking,
            std::string& error) override {
    // Closing first means reopening an open line releases the old descriptor and its exclusive
    // claim.
    Close();
    // O_NONBLOCK keeps open and read from waiting; O_NOCTTY keeps the port from becoming the
    // controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = SystemError(errno);
      return false;
    }
    termios tio{};
    // The current attributes are read first, so fields SerialLineModes leaves alone keep their
    // values. Each failure below closes the descriptor before returning.
    if (::tcgetattr(fd, &tio) != 0) {
      error = SystemError(errno);
      ::close(fd);
      return false;
    }
    if (!SerialLineModes(settingsText, handShaking, tio, error)) {
      ::close(fd);
      return false;
    }
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
      error = SystemError(errno);
      ::close(fd);
      return false;
    }
    // No second program may talk to the column at the same time.
    ::ioctl(fd, TIOCEXCL);
    ::tcflush(fd, TCIOFLUSH);
    fd_ = fd;
    // Snapshot of the driver's error counters. Without TIOCGICOUNT, counted_ stays false and
    // TakeLineEvents reports nothing.
    counted_ = ::ioctl(fd_, TIOCGICOUNT, &counts_) == 0;
    return true;
  }

  void Close() override {
    // TIOCNXCL drops the exclusive claim taken in Open before the descriptor is closed.
    if (fd_ < 0) return;
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }

  bool IsOpen() const override { return fd_ >= 0; }

  Read ReadChar(char& c, std::string& error) override {
    if (fd_ < 0) {
      error = SystemError(EBADF);
      return Read::Lost;
    }
    // With O_NONBLOCK and VMIN and VTIME at 0, read returns 0 or fails with EAGAIN at once when
    // nothing waits.
    const ssize_t n = ::read(fd_, &c, 1);
    if (n == 1) return Read::Character;
    // EAGAIN and EINTR count as no data; any other error means the device is lost.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      error = SystemError(errno);
      return Read::Lost;
    }
    // Nothing to read; a device that has been hung up also reads as nothing, so ask.
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes poll only sample the state, so ReadChar never blocks.
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
      error = SystemError(EIO);
      return Read::Lost;
    }
    return Read::Nothing;
  }

  bool Write(const std::string& text, bool& txFull, std::string& error) override {
    txFull = false;
    if (fd_ < 0) {
      error = SystemError(EBADF);
      return false;
    }
    int queued = 0;
    // TIOCOUTQ gives the characters still queued: 2000 queued plus a 100-character text exceeds
    // 2048, so nothing is written and txFull is set. If the ioctl fails the check is skipped.
    if (::ioctl(fd_, TIOCOUTQ, &queued) == 0 &&
        queued + static_cast<int>(text.size()) > SerialBufferSize) {
      txFull = true;
      return false;
    }
    std::size_t done = 0;
    // Partial writes loop until all is sent and EINTR retries. EAGAIN midway sets txFull after
    // part of the text has already gone out.
    while (done < text.size()) {
      const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN) {
        txFull = true;
        return false;
      } else if (errno != EINTR) {
        error = SystemError(errno);
        return false;
      }
    }
    return true;
  }

  void DiscardOutput() override {
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
  }

  std::vector<int> TakeLineEvents() override {
    std::vector<int> events;
    serial_icounter_struct now{};
    // No events when the line is closed or the counters are unavailable.
    if (fd_ < 0 || !counted_ || ::ioctl(fd_, TIOCGICOUNT, &now) != 0) return events;
    // Each counter that changed gives one event however much it grew. The snapshot is then
    // renewed, so the next call reports only new errors.
    if (now.brk != counts_.brk) events.push_back(comEventBreak);
    if (now.frame != counts_.frame) events.push_back(comEventFrame);
    if (now.overrun != counts_.overrun) events.push_back(comEventOverrun);
    if (now.buf_overrun != counts_.buf_overrun) events.push_back(comEventRxOver);
    if (now.parity != counts_.parity) events.push_back(comEventRxParity);
    counts_ = now;
    return events;
  }

 private:
  int fd_ = -1;
  bool counted_ = false;  // the driver keeps line-error counts
  serial_icounter_struct counts_{};
};

}  // namespace

std::unique_ptr<SerialLine> MakeSerialLine() {
  return std::make_unique<TermiosLine>();
}

bool ParseSerialSettings(const std::string& text, SerialSettings& settings) {
  std::istringstream in(text);
  std::string baud, parity, dataBits, stopBits;
  // The first three fields end at commas and the last takes the rest. Parity must be one
  // character, so "9600, N,8,1" fails because parity is " N".
  if (!std::getline(in, baud, ',') || !std::getline(in, parity, ',') ||
      !std::getline(in, dataBits, ',') || !std::getline(in, stopBits) || parity.size() != 1)
    return false;
  // The numeric fields may hold only digits and spaces and must have at least one digit, so signs
  // and letters are rejected.
  for (const std::string* part : {&baud, &dataBits, &stopBits})
    if (part->find_first_not_of(" 0123456789") != std::string::npos ||
        part->find_first_of("0123456789") == std::string::npos)
      return false;
  settings.baud = static_cast<int>(IntFromText(baud));
  settings.dataBits = static_cast<int>(IntFromText(dataBits));
  settings.stopBits = static_cast<int>(IntFromText(stopBits));
  settings.parity = parity[0];
  return true;
}

bool SerialLineModes(const std::string& settingsText, int handShaking, termios& tio,
                     std::string& error) {
  SerialSettings settings;
  if (!ParseSerialSettings(settingsText, settings)) {
    error = "Invalid serial port settings " + settingsText;
    return false;
  }
  speed_t speed = B0;
  if (!BaudConstant(settings.baud, speed)) {
    error = "Baud rate" + NumText(settings.baud) + " is not supported";
    return false;
  }
  // Every data-bit count other than 5 to 8 reaches the default branch and fails.
  tcflag_t size = CS8;
  switch (settings.dataBits) {
    case 5:
      size = CS5;
      break;
    case 6:
      size = CS6;
      break;
    case 7:
      size = CS7;
      break;
    case 8:
      size = CS8;
      break;
    default:
      error = "Data bits" + NumText(settings.dataBits) + " are not supported";
      return false;
  }

  ::cfmakeraw(&tio);
  // Clears every framing and flow bit, so none from the earlier attributes carry over.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CLOCAL ignores the modem control lines; CREAD enables the receiver.
  tio.c_cflag |= CLOCAL | CREAD | size;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | PARMRK);
  // Characters spoilt by a parity or framing error are dropped; the driver counts them and
  // the count reaches the operator as a line error.
  tio.c_iflag |= IGNPAR | IGNBRK;
  switch (settings.parity) {
    case 'E':
      tio.c_cflag |= PARENB;
      break;
    case 'O':
      tio.c_cflag |= PARENB | PARODD;
      break;
    // Mark and space parity use CMSPAR, with PARODD choosing mark.
    case 'M':
      tio.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 'S':
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    case 'N':
      break;
    default:
      error = std::string("Parity ") + settings.parity + " is not supported";
      return false;
  }
  // INPCK turns on parity checking, and with IGNPAR the bad characters are dropped.
  if (settings.parity != 'N') tio.c_iflag |= INPCK;
  // Any stop-bit value other than 2 gives one stop bit.
  if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
  // handShaking works as bits: 1 adds XON/XOFF, 2 adds RTS/CTS, and 3 adds both.
  if (handShaking == 1 || handShaking == 3) tio.c_iflag |= IXON | IXOFF;
  if (handShaking == 2 || handShaking == 3) tio.c_cflag |= CRTSCTS;
  // VMIN and VTIME at 0 make read return at once with whatever is there.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  return true;
}

}  // namespace tavrin
