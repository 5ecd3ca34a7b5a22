#pragma once
// The keys of KALVORAN.INI as data: each row says where the value goes, its default, the rule
// it must pass, the message when it does not and what happens then. InitINI walks the table in
// order; the few rules that are not a single-key check run as steps between the rows.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/data/Settings.h"

namespace tavrin::ini {

using S = IniSettings;

// Where a value is stored. The kind of value (integer, long, boolean, real, text) follows from
// the member's type: short, int, bool, float, std::string.
struct RealEntry {  // one entry of a list of reals filled from its own key
  std::array<float, 7> S::*list;
  int index;
};
struct TextEntry {  // one entry of a list of texts filled from its own key
  std::array<std::string, MaxStandardPositions + 1> S::*list;
  int index;
};
struct TextList {  // a text split at commas into entries 1..count
  std::array<std::string, MaxCounterTimerDevices + 1> S::*list;
  int count;
};
using Target = std::variant<std::monostate, short S::*, int S::*, bool S::*, float S::*,
                            std::string S::*, RealEntry, TextEntry, TextList>;

enum class Check {
  None,
  Range,          // low..high, both inclusive, on the stored value
  AbsoluteRange,  // the absolute value in low..high
  OneOf,          // one of values
  MaxLength,      // at most high characters
  Length,         // low..high characters
  NotBlank,       // something besides blanks
  TextOneOf,      // exactly one of texts
  PositiveOnly,   // values of 0 or less are stored as 0, without a message
};

struct Rule {
  Check check = Check::None;
  double low = 0;
  double high = 0;
  std::vector<long long> values;
  std::vector<std::string> texts;
};
Rule Range(double low, double high);
Rule AbsoluteRange(double low, double high);
Rule OneOf(std::vector<long long> values);
Rule MaxLength(int characters);
Rule Length(int low, int high);
Rule NotBlank();
Rule TextOneOf(std::vector<std::string> texts);
Rule PositiveOnly();

enum class Action {
  None,
  Default,  // message, then the key's default
  End,      // message, then the program ends
};

using Condition = bool (*)(const S&);
using DependentDefault = std::string (*)(const S&);
using Step = void (*)(S&);

struct Key {
  Key(std::string keyName, Target where, std::string defaultValue, Rule checkRule = {},
      Action ifInvalid = Action::None, std::string messageText = {});

  // The key is read only when this holds (otherwise its setting keeps its value).
  Key& ReadWhen(Condition condition);
  // The rule is applied only when this holds.
  Key& CheckWhen(Condition condition);
  // The default depends on keys read earlier.
  Key& DefaultFrom(DependentDefault dependent);
  // A text stored in lower case without surrounding blanks before its check.
  Key& LowerCase();
  // A rule that runs right after this key (or, for a key without a target, instead of it).
  Key& Then(Step step);

  std::string name;
  Target target;
  std::string defaultText;  // read like a value of the key's kind
  Rule rule;
  Action action;
  std::string message;  // followed by MainIniFile when shown
  Condition readWhen = nullptr;
  Condition checkWhen = nullptr;
  DependentDefault dependentDefault = nullptr;
  bool lowerCase = false;
  Step after = nullptr;
};

struct Section {
  std::string name;
  std::vector<Key> keys;
};

// The sections in reading order, each with its keys in reading order.
const std::vector<Section>& KeyTable();

// Engine services for the steps.
std::optional<std::string> ReadValue(const std::string& section, const std::string& key);
// Exclamation box titled "InitINI".
void ShowMessage(const std::string& text);
// The message followed by MainIniFile.
void ShowMessageForFile(const std::string& text);
[[noreturn]] void EndProgram();

}  // namespace tavrin::ini
