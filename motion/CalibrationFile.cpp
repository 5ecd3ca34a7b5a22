#include "motion/CalibrationFile.h"

#include <charconv>
#include <stdexcept>

#include "config/FreeFormat.h"
#include "shell/NumberText.h"

namespace tavrin {

namespace {

// The shortest text that reads back as exactly the same value. Seven significant digits, as in
// messages, would move a position like 41234.566 to 41234.57 at every save.
template <class T>
std::string ExactText(T value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  return value < 0 ? text : " " + text;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The first line with an odd number of double quotes (1-based), or 0. A text with its closing
// quote missing would swallow the rest of its line and shift every later value.
int UnbalancedQuoteLine(const std::string& content) {
  int line = 1;
  bool open = false;
  for (char c : content) {
    if (c == '"') open = !open;
    if (c == '\n') {
      if (open) return line;
      ++line;
    }
  }
  return open ? line : 0;
}

}  // namespace

std::string ReadCalibrationValues(const std::string& content, int motors, int specs,
                                  const CrystalCheck& crystalFits, CalibrationValues& out) {
  const int expected = 2 * motors + specs;
  const std::string needs = "the configuration needs" + NumText(expected) + " values (" +
                            NumText(motors) + " motor positions and offsets," + NumText(specs) +
                            " crystals)";
  if (int line = UnbalancedQuoteLine(content)) return "Unbalanced quote on line" + NumText(line);
  FreeFormatInput in(content);
  CalibrationValues read;
  int value = 0;
  try {
    for (auto* list : {&read.Positions, &read.Offsets})
      for (int i = 1; i <= motors; ++i) {
        ++value;
        list->push_back(in.ReadSingle());
      }
    for (int i = 1; i <= specs; ++i) {
      ++value;
      read.Crystals.push_back(in.ReadText());
    }
  } catch (const std::runtime_error& e) {
    if (std::string(e.what()) == kInputPastEnd) return "Fewer values than " + needs;
    return "Value" + NumText(value) + " is not a motor position or offset (" + e.what() + "); " +
           needs;
  }
  if (!in.AtEnd()) return "More values than " + needs;
  for (int i = 1; i <= specs; ++i)
    if (!crystalFits(i, read.Crystals[i - 1]))
      return "Spectrometer" + NumText(i) + " has no crystal \"" + read.Crystals[i - 1] + "\"";
  out = std::move(read);
  return {};
}

std::string FormatCalibrationValues(const CalibrationValues& values) {
  std::string text;
  for (float p : values.Positions) text += ExactText(p) + "\r\n";
  for (float o : values.Offsets) text += ExactText(o) + "\r\n";
  for (const std::string& c : values.Crystals) text += Quoted(c) + "\r\n";
  return text;
}

ElementList ReadElementList(const std::string& content, int scalers) {
  FreeFormatInput in(content);
  ElementList list;
  for (int i = 1; i <= scalers; ++i) {
    ElementListScaler s;
    s.Number = in.ReadShort();
    s.Element = in.ReadText();
    s.Xray = in.ReadText();
    s.Crystal = in.ReadText();
    list.Scalers.push_back(std::move(s));
  }
  while (!in.AtEnd()) {
    ElementListOther o;
    o.First = in.ReadShort();
    o.Second = in.ReadShort();
    o.Text1 = in.ReadText();
    o.Text2 = in.ReadText();
    o.Text3 = in.ReadText();
    o.Number1 = in.ReadDouble();
    o.Number2 = in.ReadDouble();
    o.Number3 = in.ReadDouble();
    list.Others.push_back(std::move(o));
  }
  return list;
}

std::string FormatElementList(const ElementList& list) {
  std::string text;
  for (const ElementListScaler& s : list.Scalers)
    text += NumText(s.Number) + "," + Quoted(s.Element) + "," + Quoted(s.Xray) + "," +
            Quoted(s.Crystal) + "\r\n";
  for (const ElementListOther& o : list.Others)
    text += NumText(o.First) + "," + NumText(o.Second) + "," + Quoted(o.Text1) + "," +
            Quoted(o.Text2) + "," + Quoted(o.Text3) + "," + ExactText(o.Number1) + "," +
            ExactText(o.Number2) + "," + ExactText(o.Number3) + "\r\n";
  return text;
}

}  // namespace tavrin
