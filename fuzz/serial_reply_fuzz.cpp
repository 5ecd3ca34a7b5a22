// Column replies: any bytes the line delivers, cut into reply lines at carriage returns as the
// reply wait does (a line longer than the limit is refused before its check), then checked.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "controller/ColumnLink.h"

namespace {

void Check(const std::string& line) {
  const tavrin::ColumnReply reply = tavrin::CheckColumnReply(line);
  if (reply.ok == !reply.message.empty()) std::abort();
  if (reply.ok) {
    if (line.rfind("!0", 0) != 0) std::abort();
    if (reply.data.size() + 2 > line.size()) std::abort();
    if (!reply.data.empty() && (reply.data.front() == ' ' || reply.data.back() == ' '))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r') {
      Check(line);
      line.clear();
    } else {
      line += c;
      if (line.size() > tavrin::ColumnReplyMaxLength) line.clear();
    }
  }
  return 0;
}
