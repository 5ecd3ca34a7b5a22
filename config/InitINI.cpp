// InitINI: reads and checks KALVORAN.INI into the program-wide settings, key by key in the
// order of the key table, so that messages come in the file's section order and the first
// fatal one stops the rest.

#include "config/InitINI.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "config/IniKeys.h"
#include "config/Init.h"
#include "config/data/Paths.h"
#include "config/data/Settings.h"
#include "shell/IniFile.h"
#include "shell/Misc.h"
#include "shell/NumberText.h"
#include "shell/Procedure.h"
#include "shell/UiServices.h"
#include "shell/Utf8Text.h"

namespace tavrin {

namespace {

// Real settings are single precision; a number that does not fit is a run-time error, as for
// the integer settings.
float SingleFromText(const std::string& text) {
  const double value = NumFromText(text);
  // The value is read at double width first so a number past single range can be caught before
  // narrowing; a piece such as 1E39 throws Overflow instead of becoming infinity.
  if (std::fabs(value) > std::numeric_limits<float>::max()) throw std::overflow_error("Overflow");
  return static_cast<float>(value);
}

}  // namespace

namespace ini {

Rule Range(double low, double high) {
  Rule r;
  r.check = Check::Range;
  r.low = low;
  r.high = high;
  return r;
}

Rule AbsoluteRange(double low, double high) {
  Rule r = Range(low, high);
  r.check = Check::AbsoluteRange;
  return r;
}

// NumberPasses compares each listed integer with the value as a double, so a setting of 11 matches
// OneOf({7, 11}) and 10 does not.
Rule OneOf(std::vector<long long> values) {
  Rule r;
  r.check = Check::OneOf;
  r.values = std::move(values);
  return r;
}

// For this kind TextPasses reads only high; the low bound of 0 is carried but never consulted.
Rule MaxLength(int characters) {
  Rule r = Range(0, characters);
  r.check = Check::MaxLength;
  return r;
}

Rule Length(int low, int high) {
  Rule r = Range(low, high);
  r.check = Check::Length;
  return r;
}

Rule NotBlank() {
  Rule r;
  r.check = Check::NotBlank;
  return r;
}

Rule TextOneOf(std::vector<std::string> texts) {
  Rule r;
  r.check = Check::TextOneOf;
  r.texts = std::move(texts);
  return r;
}

// This kind never reports: ReadKey turns a short setting of 0 or less into 0 without a message,
// and leaves any other target as stored.
Rule PositiveOnly() {
  Rule r;
  r.check = Check::PositiveOnly;
  return r;
}

Key::Key(std::string keyName, Target where, std::string defaultValue, Rule checkRule,
         Action ifInvalid, std::string messageText)
    : name(std::move(keyName)),
      target(std::move(where)),
      defaultText(std::move(defaultValue)),
      rule(std::move(checkRule)),
      action(ifInvalid),
      message(std::move(messageText)) {}

// The condition sees the settings read so far; when it yields false ReadKey skips the key
// entirely, its Then step included.
Key& Key::ReadWhen(Condition condition) {
  readWhen = condition;
  return *this;
}
// When this yields false the value is stored unchecked, but a list target is still split and the
// Then step still runs.
Key& Key::CheckWhen(Condition condition) {
  checkWhen = condition;
  return *this;
}
// The computed default replaces defaultText both for a missing key and for the value that stands
// in for a failed one.
Key& Key::DefaultFrom(DependentDefault dependent) {
  dependentDefault = dependent;
  return *this;
}
// Only string settings honour this flag: their text is trimmed, then lowered; other targets ignore
// it.
Key& Key::LowerCase() {
  lowerCase = true;
  return *this;
}
// The step runs last in ReadKey, after any check and replacement, and also for keys whose target
// holds no setting.
Key& Key::Then(Step step) {
  after = step;
  return *this;
}

// An absent key gives an empty optional, which ReadKey turns into the key's default.
std::optional<std::string> ReadValue(const std::string& section, const std::string& key) {
  return IniReadValue(Paths().MainIniFile, section, key);
}

void ShowMessage(const std::string& text) {
  Ui().MsgBox(text, MB_EXCLAMATION, "InitINI");
}

void ShowMessageForFile(const std::string& text) {
  // Message texts end in a phrase that the file path completes, such as one ending in "in ".
  ShowMessage(text + Paths().MainIniFile);
}

void EndProgram() {
  Ui().EndProgram(1);
  std::abort();  // a UI service whose EndProgram returned would be a fault
}

namespace {

// Overloaded joins several lambdas into one visitor, so std::visit calls the lambda whose
// parameter matches the alternative the target holds.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A signed decimal integer at the start of the text: optional minus sign, then digits.
long long LeadingInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;
  long long value = 0;
  // Once the value reaches 10^12 further digits are dropped, which keeps it within long long yet
  // still far outside int, so Fit throws for it.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');  // far past any limit
  return negative ? -value : value;
}

// Integer settings are 16 bits and long ones 32; a value that does not fit is a run-time
// error, as storing it would be.
template <class T>
T Fit(long long value) {
  // For a short setting the text 40000 gives 40000, above 32767, so Overflow is thrown rather than
  // the value wrapping.
  if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
    throw std::overflow_error("Overflow");
  return static_cast<T>(value);
}

float LeadingReal(const std::string& text) {
  return text.empty() ? 0.0f : SingleFromText(text);
}

// Stores a value text (or a default text) into the key's setting, read as the setting's kind.
void Store(const Key& key, S& s, const std::string& text) {
  // Each kind converts the same text its own way: a bool is true for any nonzero leading integer,
  // so "1" is true and "yes" false; a string is kept as read unless the key asks for lower case;
  // list entries are written at their index; a list target is left for ReadKey to split once
  // checked.
  std::visit(
      Overloaded{
          [](std::monostate) {}, [&](short S::*m) { s.*m = Fit<short>(LeadingInteger(text)); },
          [&](int S::*m) { s.*m = Fit<int>(LeadingInteger(text)); },
          [&](bool S::*m) { s.*m = LeadingInteger(text) != 0; },
          [&](float S::*m) { s.*m = LeadingReal(text); },
          [&](std::string S::*m) { s.*m = key.lowerCase ? ToLower(Trim(text)) : text; },
          [&](RealEntry e) { (s.*e.list)[e.index] = LeadingReal(text); },
          [&](TextEntry e) { (s.*e.list)[e.index] = text; },
          [](TextList) {},  // split after its check
      },
      key.target);
}

bool InRange(double value, const Rule& rule) {
  return value >= rule.low && value <= rule.high;
}

// Ranges of reals compare in single precision: the bound 0.1 is the float nearest 0.1.
bool InRange(float value, const Rule& rule) {
  // For example 0.1f is about 0.100000001, above the double 0.1 but equal to the bound once that
  // is narrowed, so a setting of 0.1 passes a range ending at 0.1.
  return value >= static_cast<float>(rule.low) && value <= static_cast<float>(rule.high);
}

// Kinds that are not numeric fall to the default and pass, so a text rule on a number setting
// never rejects.
bool NumberPasses(double value, const Rule& rule) {
  switch (rule.check) {
    case Check::Range:
      return InRange(value, rule);
    case Check::AbsoluteRange:
      // For example -5 passes an absolute range of 1 to 10.
      return InRange(std::fabs(value), rule);
    case Check::OneOf:
      for (long long v : rule.values)
        if (value == static_cast<double>(v)) return true;
      return false;
    default:
      return true;
  }
}

// TextOneOf compares bytes exactly, without trimming or case folding; only NotBlank ignores
// surrounding blanks.
bool TextPasses(const std::string& text, const Rule& rule) {
  switch (rule.check) {
    // Limits count characters, not bytes (a Greek letter is two bytes).
    case Check::MaxLength:
      return static_cast<double>(Utf8Length(text)) <= rule.high;
    case Check::Length:
      return InRange(static_cast<double>(Utf8Length(text)), rule);
    case Check::NotBlank:
      return !Trim(text).empty();
    case Check::TextOneOf:
      for (const std::string& t : rule.texts)
        if (text == t) return true;
      return false;
    default:
      return true;
  }
}

// The stored setting is judged, not the raw text, so "12abc" read into an integer is checked as
// 12; only a list target, which has no setting yet, is judged on its text. Bools always pass, and
// real list entries are only range-tested whatever the check kind.
bool Passes(const Key& key, const S& s, const std::string& text) {
  const Rule& rule = key.rule;
  return std::visit(Overloaded{
                        [](std::monostate) { return true; },
                        [&](short S::*m) { return NumberPasses(s.*m, rule); },
                        [&](int S::*m) { return NumberPasses(s.*m, rule); },
                        [](bool S::*) { return true; },
                        [&](float S::*m) {
                          // Range on a real uses the single-precision comparison; other checks go
                          // through NumberPasses at double width.
                          return rule.check == Check::Range ? InRange(s.*m, rule)
                                                            : NumberPasses(s.*m, rule);
                        },
                        [&](std::string S::*m) { return TextPasses(s.*m, rule); },
                        [&](RealEntry e) { return InRange((s.*e.list)[e.index], rule); },
                        [&](TextEntry e) { return TextPasses((s.*e.list)[e.index], rule); },
                        [&](TextList) { return TextPasses(text, rule); },
                    },
                    key.target);
}

// Stages run in a fixed order: read condition, default, store, check, replacement on failure, list
// split, then the Then step, so each stage sees what the earlier ones left.
void ReadKey(const std::string& section, const Key& key, S& s) {
  if (key.readWhen && !key.readWhen(s)) return;
  // A key with no setting only places its Then step at this point of the table order.
  if (std::holds_alternative<std::monostate>(key.target)) {
    if (key.after) key.after(s);
    return;
  }
  // A dependent default is computed now, so it can use any setting of an earlier key.
  const std::string defaultText = key.dependentDefault ? key.dependentDefault(s) : key.defaultText;
  // A missing key sends the default text through the same store and check as a read value.
  std::string text = ReadValue(section, key.name).value_or(defaultText);
  Store(key, s, text);

  if (key.rule.check == Check::PositiveOnly) {
    // Only a short target is clamped, -3 becoming 0; any other target is left as stored.
    if (auto m = std::get_if<short S::*>(&key.target); m && s.**m <= 0) s.** m = 0;
  } else if (key.rule.check != Check::None && (!key.checkWhen || key.checkWhen(s)) &&
             !Passes(key, s, text)) {
    ShowMessageForFile(key.message);
    if (key.action == Action::End) EndProgram();
    // The default is stored without a second check, and text is reset so a list key is split from
    // the default.
    text = defaultText;
    Store(key, s, text);
  }

  if (const auto* list = std::get_if<TextList>(&key.target)) {
    // A failed split ends the program, whatever the key's action.
    if (!InitParseStringToString(text, list->count, s.*(list->list))) EndProgram();
  }
  // The step also runs after a failed value was replaced by its default.
  if (key.after) key.after(s);
}

bool CanOpen(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes a missing or unreadable path give false instead of throwing; a
  // directory is refused as well.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  // A trial open confirms the file can be read, not only that it exists.
  std::ifstream in(path, std::ios::binary);
  return static_cast<bool>(in);
}

}  // namespace

}  // namespace ini

// One IniDesktop serves the whole program; IsScreenFont stays null until a desktop fills it in.
IniDesktop& InitDesktop() {
  static IniDesktop desktop;
  return desktop;
}

void InitINI() {
  // A step of the start-up list, which tests ErrorFlag after it.
  (void)Procedure("InitINI", [&] {
    const std::string& file = Paths().MainIniFile;
    // A file that cannot be opened ends the program with code 1 before any key is read.
    if (!ini::CanOpen(file)) {
      Ui().MsgBox("Unable to open file " + file, MB_EXCLAMATION, "InitINI");
      Ui().EndProgram(1);
    }
    const IniFileHold holdFile(file);
    IniSettings& s = Ini();
    // Table order matters: conditions and dependent defaults read s, so a key may rely only on
    // keys listed before it.
    for (const ini::Section& section : ini::KeyTable())
      for (const ini::Key& key : section.keys) ini::ReadKey(section.name, key, s);
  });
}

namespace {

// The pieces of text between commas; the piece after the last comma counts too.
std::vector<std::string> SplitAtSeparator(const std::string& text) {
  // Starting with one empty piece makes "" give one blank piece, "a,,b" give "a", "" and "b", and
  // "a," end with a blank piece; pieces are not trimmed.
  std::vector<std::string> pieces(1);
  for (char c : text) {
    if (c == Paths().ListSeparator)
      pieces.emplace_back();
    else
      pieces.back() += c;
  }
  return pieces;
}

// Shared body of both splitters; the list is one-based, so entry 0 is never written.
template <class T, class Convert>
bool ParseList(const char* procedure, const std::string& text, int count, std::span<T> list,
               Convert convert) {
  return Procedure(procedure, [&] {
    if (text.empty()) {
      Ui().MsgBox("Empty string", MB_EXCLAMATION, procedure);
      Run().ErrorFlag = true;
      return;
    }
    if (count < 1) {
      Ui().MsgBox("Array count is less than one", MB_EXCLAMATION, procedure);
      Run().ErrorFlag = true;
      return;
    }
    // Entries 1 to count are written, so count must stay below the span's size: a span of 13
    // allows counts up to 12.
    if (static_cast<std::size_t>(count) >= list.size())
      throw std::out_of_range("Subscript out of range");
    std::vector<std::string> pieces = SplitAtSeparator(text);
    // Writing stops at the shorter of pieces and count: three pieces with count 5 fill entries 1
    // to 3 and leave 4 and 5; five pieces with count 3 drop the last two.
    for (std::size_t i = 0; i < pieces.size() && i < static_cast<std::size_t>(count); ++i)
      list[i + 1] = convert(pieces[i]);
  });
}

}  // namespace

bool InitParseStringToString(const std::string& text, int count, std::span<std::string> list) {
  return ParseList("InitParseStringToString", text, count, list,
                   [](const std::string& piece) { return piece; });
}

bool InitParseStringToReal(const std::string& text, int count, std::span<float> list) {
  // Each piece goes through SingleFromText, so a piece past single precision throws Overflow.
  return ParseList("InitParseStringToReal", text, count, list,
                   [](const std::string& piece) { return SingleFromText(piece); });
}

}  // namespace tavrin
