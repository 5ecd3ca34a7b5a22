#pragma once
// The row files MOTORS.DAT, SCALERS.DAT and DETECTORS.DAT as data. Each line of such a file
// holds one value per column (motor or scaler) and ends in a quoted description. A row of the
// table says which line it reads, where the value goes (the kind of value follows from the
// member's type), the rule the value must pass, for which columns, and the message when it does
// not; the few rules that compare values of different lines are steps of their own. ReadRows
// walks a file's rows in order, column by column, and stops at the first failure.

#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "config/FreeFormat.h"
#include "config/data/Tables.h"
#include "shell/RunState.h"
#include "shell/UiServices.h"

namespace tavrin::rows {

// A value read and not kept, of the given kind.
enum class Unused { Text, Single, Short };

// Where a value goes: nowhere, a member, or (for a block of lines) entry 1, 2, … of a list of
// texts (the crystals of a spectrometer, the names of a detector feature).
template <class Entry>
using Target =
    std::variant<Unused, std::string Entry::*, short Entry::*, float Entry::*, double Entry::*,
                 std::array<std::string, 7> Entry::*, std::array<std::string, 13> Entry::*>;

enum class Kind { Text, Short, Single, Double };

// One value as read: numbers of every kind are held exactly as a double.
struct Value {
  Kind kind = Kind::Text;
  double number = 0;
  std::string text;
};

// What sets one column apart from the others.
struct ColumnFacts {
  bool tunable = false;  // belongs to a tunable spectrometer (its motor or its scaler)
  bool w = false;        // the W stage motor: its backlash, tolerance and park are not checked
  const MotorEntry* motor = nullptr;  // the column's motor; none for a fixed spectrometer
};

// The place of one value in its file.
struct Cell {
  int line;    // 1-based line of the file
  int column;  // 1-based motor or scaler
  int item;    // entry of a list filled by a block of lines: 1 on its first line
  const ColumnFacts& facts;
  const std::string& path;  // the file, for messages
};

// A failed check: the whole message, and whether the program ends at once.
struct Verdict {
  std::string text;
  bool ends = false;
  explicit operator bool() const { return !text.empty(); }
};
// phrase + path + " on line " + line; the reader stops.
Verdict Fail(const std::string& phrase, const Cell& cell);
// phrase + " on line " + line + " in " + path; the program ends.
Verdict End(const std::string& phrase, const Cell& cell);

enum class Check {
  None,
  Range,        // low..high, both inclusive
  Absolute,     // the absolute value in low..high
  Positive,     // more than 0
  NonZero,      // anything but 0
  OneOf,        // one of values
  Element,      // a known element symbol
  Xray,         // a known x-ray line symbol
  MotorLimits,  // within the column motor's limits (columns without a motor pass)
};

// Limits of a value read in single precision are taken in single precision too.
struct Rule {
  Check check = Check::None;
  double low = -std::numeric_limits<double>::infinity();
  double high = std::numeric_limits<double>::infinity();
  std::vector<double> values;  // OneOf: the values; otherwise values accepted besides the rule

  // Accepts value besides what the rule accepts.
  Rule Or(double value) const;
};
Rule Range(double low, double high);
Rule AtLeast(double low);
Rule AtMost(double high);
Rule Absolute(double low, double high);
Rule AbsoluteAtLeast(double low);
Rule Positive();
Rule NonZero();
Rule OneOf(std::vector<double> values);
Rule ElementSymbol();
Rule XraySymbol();
Rule WithinMotorLimits();

bool Fails(const Rule& rule, const Value& value, const Cell& cell);

// The columns a rule applies to.
enum class Columns { All, Fixed, Tunable, NotW };

enum class Outcome { Stop, EndProgram };

template <class Entry>
struct Row {
  using Condition = bool (*)(const Entry&);
  using Default = double (*)(const Entry&, const Cell&);
  using Step = Verdict (*)(Entry&, const Value&, const Cell&);

  Row(int firstLine, Target<Entry> where) : first(firstLine), last(firstLine), target(where) {}

  // The row reads every line from its first through this one (into a list: one entry a line).
  Row& Through(int lastLine) {
    last = lastLine;
    return *this;
  }
  // The value must pass the rule; otherwise the phrase is shown (see Fail and End).
  Row& Must(Rule checkRule, const char* messagePhrase, Outcome ifNot = Outcome::Stop) {
    rule = std::move(checkRule);
    phrase = messagePhrase;
    outcome = ifNot;
    return *this;
  }
  Row& For(Columns which) {
    columns = which;
    return *this;
  }
  // The rule applies only when this holds of the entry's values read earlier.
  Row& When(Condition holds) {
    condition = holds;
    return *this;
  }
  // A value of 0 stands for this one, which is stored and checked instead.
  Row& ZeroMeans(Default value) {
    zeroMeans = value;
    return *this;
  }
  // Runs after the value is stored, whatever the rule found; its failure counts when the rule
  // found none.
  Row& Then(Step after) {
    step = after;
    return *this;
  }
  // The debug echo shows the value in the automatic 8-column format.
  Row& EchoAutoFormat() {
    autoFormat = true;
    return *this;
  }

  int first;
  int last;
  Target<Entry> target;
  Rule rule;
  const char* phrase = nullptr;
  Outcome outcome = Outcome::Stop;
  Columns columns = Columns::All;
  Condition condition = nullptr;
  Default zeroMeans = nullptr;
  Step step = nullptr;
  bool autoFormat = false;
};

template <class Entry>
struct DataFile {
  const char* procedure;  // the reader: the title of its messages
  const char* echoTitle;  // heads the debug echo
  bool textsNotEmpty;     // an empty text is kept as one blank
  std::vector<Row<Entry>> rows;
};

// The debug echo of one line: each value right-aligned in 8 columns, then the description.
class RowEcho {
 public:
  void Add(const std::string& text);
  void Write(const std::string& description);

 private:
  std::string line_;
};

void EchoTitle(const char* title);
Value ReadValue(FreeFormatInput& in, Kind kind, bool textNotEmpty);
std::string Shown(const Value& value, bool autoFormat);
bool AppliesTo(Columns columns, const ColumnFacts& facts);

template <class Entry>
Kind KindOf(const Target<Entry>& target) {
  struct {
    Kind operator()(Unused u) const {
      return u == Unused::Text ? Kind::Text : u == Unused::Single ? Kind::Single : Kind::Short;
    }
    Kind operator()(short Entry::*) const { return Kind::Short; }
    Kind operator()(float Entry::*) const { return Kind::Single; }
    Kind operator()(double Entry::*) const { return Kind::Double; }
    Kind operator()(std::string Entry::*) const { return Kind::Text; }
    Kind operator()(std::array<std::string, 7> Entry::*) const { return Kind::Text; }
    Kind operator()(std::array<std::string, 13> Entry::*) const { return Kind::Text; }
  } kind;
  return std::visit(kind, target);
}

template <class Entry>
void Store(const Target<Entry>& target, Entry& entry, const Value& value, int item) {
  struct {
    Entry& e;
    const Value& v;
    int k;
    void operator()(Unused) const {}
    void operator()(short Entry::*m) const { e.*m = static_cast<short>(v.number); }
    void operator()(float Entry::*m) const { e.*m = static_cast<float>(v.number); }
    void operator()(double Entry::*m) const { e.*m = v.number; }
    void operator()(std::string Entry::*m) const { e.*m = v.text; }
    void operator()(std::array<std::string, 7> Entry::*m) const { (e.*m)[k] = v.text; }
    void operator()(std::array<std::string, 13> Entry::*m) const { (e.*m)[k] = v.text; }
  } store{entry, value, item};
  std::visit(store, target);
}

// Reads, echoes, stores and checks one value.
template <class Entry>
Verdict ReadCell(FreeFormatInput& in, const DataFile<Entry>& file, const Row<Entry>& row,
                 Entry& entry, const Cell& cell, RowEcho& echo) {
  Value value = ReadValue(in, KindOf<Entry>(row.target), file.textsNotEmpty);
  const std::string shown = Shown(value, row.autoFormat);
  if (row.zeroMeans && value.kind != Kind::Text && value.number == 0)
    value.number = row.zeroMeans(entry, cell);
  Store(row.target, entry, value, cell.item);
  Verdict verdict;
  if (row.rule.check != Check::None && AppliesTo(row.columns, cell.facts) &&
      (!row.condition || row.condition(entry)) && Fails(row.rule, value, cell))
    verdict = row.outcome == Outcome::EndProgram ? End(row.phrase, cell) : Fail(row.phrase, cell);
  if (row.step) {
    Verdict more = row.step(entry, value, cell);
    if (!verdict) verdict = std::move(more);
  }
  if (!verdict) echo.Add(shown);
  return verdict;
}

// Reads a whole file into table[1..columns.size()]. A failure is shown once under the file's
// procedure name; then the program ends or Run().ErrorFlag is set and the reader stops. A
// table whose rows skip or repeat a line is a fault of this program (std::logic_error).
template <class Entry, std::size_t N>
void ReadRows(FreeFormatInput& in, const DataFile<Entry>& file, std::array<Entry, N>& table,
              const std::vector<ColumnFacts>& columns, const std::string& path) {
  EchoTitle(file.echoTitle);
  RowEcho echo;
  int expected = 1;
  for (const Row<Entry>& row : file.rows) {
    if (row.first != expected || row.last < row.first)
      throw std::logic_error("Row table of " + std::string(file.procedure) + " out of order");
    expected = row.last + 1;
    for (int line = row.first; line <= row.last; ++line) {
      for (std::size_t i = 1; i <= columns.size(); ++i) {
        const Cell cell{line, static_cast<int>(i), line - row.first + 1, columns[i - 1], path};
        Verdict verdict = ReadCell(in, file, row, table[i], cell, echo);
        if (!verdict) continue;
        Ui().MsgBox(verdict.text, MB_EXCLAMATION, file.procedure);
        if (verdict.ends) Ui().EndProgram(1);
        Run().ErrorFlag = true;
        return;
      }
      echo.Write(in.ReadText());
    }
  }
}

}  // namespace tavrin::rows
