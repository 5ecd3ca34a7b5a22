// The engine of the row files: reading, echoing and checking one value.

#include "config/DataRows.h"

#include <cmath>

#include "shell/IO.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"

namespace tavrin::rows {

Verdict Fail(const std::string& phrase, const Cell& cell) {
  return {phrase + cell.path + " on line " + NumText(cell.line), false};
}

Verdict End(const std::string& phrase, const Cell& cell) {
  return {phrase + " on line " + NumText(cell.line) + " in " + cell.path, true};
}

Rule Rule::Or(double value) const {
  Rule wider = *this;
  wider.values.push_back(value);
  return wider;
}

namespace {

Rule Of(Check check) {
  Rule rule;
  rule.check = check;
  return rule;
}

}  // namespace

Rule Range(double low, double high) {
  Rule rule = Of(Check::Range);
  rule.low = low;
  rule.high = high;
  return rule;
}
Rule AtLeast(double low) {
  return Range(low, std::numeric_limits<double>::infinity());
}
Rule AtMost(double high) {
  return Range(-std::numeric_limits<double>::infinity(), high);
}
Rule Absolute(double low, double high) {
  Rule rule = Range(low, high);
  rule.check = Check::Absolute;
  return rule;
}
Rule AbsoluteAtLeast(double low) {
  return Absolute(low, std::numeric_limits<double>::infinity());
}
Rule Positive() {
  return Of(Check::Positive);
}
Rule NonZero() {
  return Of(Check::NonZero);
}
Rule OneOf(std::vector<double> values) {
  Rule rule = Of(Check::OneOf);
  rule.values = std::move(values);
  return rule;
}
Rule ElementSymbol() {
  return Of(Check::Element);
}
Rule XraySymbol() {
  return Of(Check::Xray);
}
Rule WithinMotorLimits() {
  return Of(Check::MotorLimits);
}

namespace {

// A limit in the precision the value was read in.
double Limit(double limit, Kind kind) {
  return kind == Kind::Single ? static_cast<double>(static_cast<float>(limit)) : limit;
}

bool Outside(double v, double low, double high, Kind kind) {
  return v < Limit(low, kind) || v > Limit(high, kind);
}

bool IsOneOf(double v, const std::vector<double>& values, Kind kind) {
  for (double allowed : values)
    if (v == Limit(allowed, kind)) return true;
  return false;
}

}  // namespace

// Written as the failing case, so that a value no comparison holds for (not a number) passes.
bool Fails(const Rule& rule, const Value& value, const Cell& cell) {
  const double v = value.number;
  const Kind kind = value.kind;
  if (rule.check != Check::OneOf && IsOneOf(v, rule.values, kind)) return false;
  switch (rule.check) {
    case Check::None:
      return false;
    case Check::Range:
      return Outside(v, rule.low, rule.high, kind);
    case Check::Absolute:
      return Outside(std::fabs(v), rule.low, rule.high, kind);
    case Check::Positive:
      return v <= 0;
    case Check::NonZero:
      return v == 0;
    case Check::OneOf:
      return !IsOneOf(v, rule.values, kind);
    case Check::Element:
      return FindElement(value.text) == 0;
    case Check::Xray:
      return FindXraySymbol(value.text) <= 0;
    case Check::MotorLimits: {
      const MotorEntry* m = cell.facts.motor;
      return m && (v < m->MotorLowLimit || v > m->MotorHighLimit);
    }
  }
  return false;
}

bool AppliesTo(Columns columns, const ColumnFacts& facts) {
  switch (columns) {
    case Columns::All:
      return true;
    case Columns::Fixed:
      return !facts.tunable;
    case Columns::Tunable:
      return facts.tunable;
    case Columns::NotW:
      return !facts.w;
  }
  return true;
}

Value ReadValue(FreeFormatInput& in, Kind kind, bool textNotEmpty) {
  Value value;
  value.kind = kind;
  switch (kind) {
    case Kind::Text:
      value.text = in.ReadText();
      if (textNotEmpty && value.text.empty()) value.text = " ";
      break;
    case Kind::Short:
      value.number = in.ReadShort();
      break;
    case Kind::Single:
      value.number = in.ReadSingle();
      break;
    case Kind::Double:
      value.number = in.ReadDouble();
      break;
  }
  return value;
}

std::string Shown(const Value& value, bool autoFormat) {
  switch (value.kind) {
    case Kind::Text:
      return value.text;
    case Kind::Single:
      return autoFormat ? MiscAutoFormat(static_cast<float>(value.number))
                        : NumTextGeneral(static_cast<float>(value.number));
    case Kind::Short:
    case Kind::Double:
      break;
  }
  return NumTextGeneral(value.number);
}

void RowEcho::Add(const std::string& text) {
  line_ += RightAlign(text, 8);
}

void RowEcho::Write(const std::string& description) {
  if (Run().DebugMode) IOWriteLog(line_ + "  " + description);
  line_.clear();
}

void EchoTitle(const char* title) {
  if (!Run().DebugMode) return;
  IOWriteLog("");
  IOWriteLog("");
  IOWriteLog(title);
}

}  // namespace tavrin::rows
