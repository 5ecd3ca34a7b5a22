/*
 * Reads and writes two line-based texts through the free-format reader, without touching program
 * state. ReadCalibrationValues is all or nothing: any mismatch returns a message and leaves the
 * output as it was. SalvageCalibrationValues first sorts every value into number, overflowing
 * number or text. It then chooses where numbers end and names begin, maps the file's motors onto
 * this configuration's motors, and collects a message for each value it cannot place. The format
 * functions write one record per line ending in CRLF, and each number is written in a form that
 * reads back unchanged.
 */
#include "motion/CalibrationFile.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "config/FreeFormat.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"

namespace tavrin {

namespace {

// The shortest text that reads back as exactly the same value. Seven significant digits, as in
// messages, would move a position like 41234.566 to 41234.57 at every save.
template <class T>
std::string ExactText(T value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // When to_chars fails the text is empty, not a partial buffer.
  std::string text(buffer, ec == std::errc() ? end : buffer);
  // Non-negative values get a leading space in the place a minus sign would take.
  return value < 0 ? text : " " + text;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The first line with an odd number of double quotes (1-based), or 0. A text with its closing
// quote missing would swallow the rest of its line and shift every later value.
int UnbalancedQuoteLine(const std::string& content) {
  // A newline inside an open quote ends the scan at that line, so the line reported is where the
  // quote opened. For content "a"\n"b the first line balances and the second returns 2.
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
  // For example, 5 motors and 3 spectrometers expect 13 values: 5 positions, 5 offsets, 3
  // crystals.
  const int expected = 2 * motors + specs;
  const std::string needs = "the configuration needs" + NumText(expected) + " values (" +
                            NumText(motors) + " motor positions and offsets," + NumText(specs) +
                            " crystals)";
  if (int line = UnbalancedQuoteLine(content)) return "Unbalanced quote on line" + NumText(line);
  FreeFormatInput in(content);
  CalibrationValues read;
  // The 1-based number of the value being read when the reader throws, so the message can name it.
  int value = 0;
  try {
    // The order is fixed: all positions, then all offsets, then the crystal names.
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
    // Running out of input is told apart from a value that does not parse.
    if (std::string(e.what()) == kInputPastEnd) return "Fewer values than " + needs;
    return "Value" + NumText(value) + " is not a motor position or offset (" + e.what() + "); " +
           needs;
  }
  // Leftover input means the file has more values than this configuration needs.
  if (!in.AtEnd()) return "More values than " + needs;
  // Crystals are checked only once the value count fits, with the 1-based spectrometer number.
  for (int i = 1; i <= specs; ++i)
    if (!crystalFits(i, read.Crystals[i - 1]))
      return "Spectrometer" + NumText(i) + " has no crystal \"" + read.Crystals[i - 1] + "\"";
  // Only here is out written, so every failure above leaves it untouched.
  out = std::move(read);
  return {};
}

CalibrationSalvage SalvageCalibrationValues(const std::string& content, int motors, int specs,
                                            const CrystalCheck& crystalFits) {
  CalibrationSalvage out;
  // A negative count gives empty lists instead of a huge size_t.
  out.Positions.resize(static_cast<std::size_t>(std::max(motors, 0)));
  out.Offsets.resize(out.Positions.size());
  out.Crystals.resize(static_cast<std::size_t>(std::max(specs, 0)));
  if (int line = UnbalancedQuoteLine(content))
    out.Misfits.push_back("Unbalanced quote on line" + NumText(line));

  // Every value with its kind; a number too large for a position keeps its place as a number.
  struct Value {
    enum Kind { Number, BadNumber, Text } kind;
    float number = 0;
    std::string text;
  };
  std::vector<Value> values;
  FreeFormatInput in(content);
  while (!in.AtEnd()) {
    // A copy is used so that a failed number read leaves in where it was, and the same value can
    // be read again as text.
    FreeFormatInput probe = in;
    try {
      const float number = probe.ReadSingle();
      values.push_back({Value::Number, number, {}});
      in = std::move(probe);
    } catch (const std::runtime_error& e) {
      std::string text = in.ReadText();
      // An overflowing number keeps its place among the numbers, so later values do not shift.
      const bool overflow = std::string(e.what()) == kOverflow;
      values.push_back({overflow ? Value::BadNumber : Value::Text, 0, std::move(text)});
    }
  }
  if (values.empty()) {
    out.Misfits.push_back("The file holds no values");
    return out;
  }

  // The split between numbers and names that leaves the fewest values on the wrong side; on a
  // tie the later one, since positions matter more than crystal names.
  const int n = static_cast<int>(values.size());
  // Split s puts values 0..s-1 on the number side. Its cost is the texts before s plus the
  // non-texts from s on. For N N T N T the costs for s = 0 to 5 are 3, 2, 1, 2, 1, 2. The tie at s
  // = 4 picks the later split, so the first T becomes a misfit and the last T a name.
  int textsBefore = 0, numbersFrom = 0;
  for (const Value& v : values) numbersFrom += v.kind != Value::Text;
  int split = 0, fewest = numbersFrom;
  for (int s = 1; s <= n; ++s) {
    if (values[s - 1].kind == Value::Text)
      ++textsBefore;
    else
      --numbersFrom;
    if (textsBefore + numbersFrom <= fewest) {
      fewest = textsBefore + numbersFrom;
      split = s;
    }
  }
  std::vector<const Value*> numbers;
  std::vector<int> numberAt;  // 1-based value number in the file
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    const Value& v = values[i];
    // A value on its own side is kept; anything else is reported with its 1-based place in the
    // file.
    if (i < split && v.kind != Value::Text) {
      numbers.push_back(&v);
      numberAt.push_back(i + 1);
    } else if (i >= split && v.kind == Value::Text) {
      names.push_back(v.text);
    } else if (v.kind == Value::Text) {
      out.Misfits.push_back("Value" + NumText(i + 1) + " is not a motor position or offset (\"" +
                            v.text + "\")");
    } else {
      out.Misfits.push_back("Value" + NumText(i + 1) + " is not a crystal name (" +
                            (v.kind == Value::Number ? Trim(NumText(v.number)) : v.text) + ")");
    }
  }

  // Which of the file's motors each motor of this configuration takes its values from.
  const int count = static_cast<int>(numbers.size());
  const int nameCount = static_cast<int>(names.size());
  std::vector<int> source(out.Positions.size(), 0);  // 0: none
  int fileMotors = 0;
  // Two numbers per configured motor: motor i takes file motor i.
  if (count == 2 * motors) {
    fileMotors = motors;
    for (int i = 1; i <= motors; ++i) source[i - 1] = i;
  } else if (count % 2 == 0 && count > 0 && nameCount >= 1 && nameCount <= count / 2) {
    fileMotors = count / 2;
    const int fileSpecs = nameCount, fileStage = fileMotors - fileSpecs;
    out.Misfits.push_back("The file holds the positions and offsets of" + NumText(fileMotors) +
                          " motors, written for" + NumText(fileSpecs) + " spectrometers and" +
                          NumText(fileStage) + " stage motors; this configuration has" +
                          NumText(specs) + " and" + NumText(motors - specs));
    for (int i = 1; i <= std::min(specs, fileSpecs); ++i) source[i - 1] = i;
    for (int k = 1; k <= std::min(motors - specs, fileStage); ++k)
      source[specs + k - 1] = fileSpecs + k;
  } else {
    out.Misfits.push_back("The file holds" + NumText(count) +
                          " motor positions and offsets, which cannot be shared out between the" +
                          NumText(motors) + " motors of this configuration (" +
                          NumText(2 * motors) + " values)");
  }
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == 0) continue;
    for (int half = 0; half < 2; ++half) {
      // Positions fill the first half of the numbers and offsets the second. With fileMotors 6 and
      // source 4, k is 3 for the position and 9 for the offset.
      const int k = half * fileMotors + source[i] - 1;
      const Value& v = *numbers[k];
      if (v.kind == Value::BadNumber) {
        out.Misfits.push_back("Value" + NumText(numberAt[k]) +
                              " is not a motor position or offset (" + v.text + ", " + kOverflow +
                              ")");
        // An overflowing value leaves that entry empty.
        continue;
      }
      (half == 0 ? out.Positions : out.Offsets)[i] = v.number;
    }
  }

  for (int i = 1; i <= specs; ++i) {
    if (i > nameCount) {
      // For a file from another configuration the layout message already explains the missing
      // names.
      if (fileMotors == motors || fileMotors == 0)
        out.Misfits.push_back("No crystal for spectrometer" + NumText(i));
      continue;
    }
    if (crystalFits(i, names[i - 1]))
      out.Crystals[i - 1] = names[i - 1];
    else
      out.Misfits.push_back("Spectrometer" + NumText(i) + " has no crystal \"" + names[i - 1] +
                            "\"");
  }
  // Surplus names are reported only when the file's layout is this one or could not be placed at
  // all.
  if (fileMotors != 0 && fileMotors != motors) return out;
  for (int i = specs + 1; i <= nameCount; ++i)
    out.Misfits.push_back("Crystal \"" + names[i - 1] +
                          "\" has no spectrometer (this configuration has" + NumText(specs) + ")");
  return out;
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
  // The scaler count is fixed by the caller; each record is a short followed by three texts.
  for (int i = 1; i <= scalers; ++i) {
    ElementListScaler s;
    s.Number = in.ReadShort();
    s.Element = in.ReadText();
    s.Xray = in.ReadText();
    s.Crystal = in.ReadText();
    list.Scalers.push_back(std::move(s));
  }
  // The other records run to the end of input, so a partial last record makes one of these reads
  // throw.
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
