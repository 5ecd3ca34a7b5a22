#include "config/data/Tables.h"

#include <cctype>

namespace tavrin {

namespace {

// Upper case without surrounding blanks: the form in which names are compared.
std::string Key(const std::string& text) {
  std::size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  std::size_t e = text.find_last_not_of(" \t");
  std::string key = text.substr(b, e - b + 1);
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// A blank text names nothing: otherwise it would find the first unused (empty) crystal entry,
// and a blank crystal or element name in a data file would pass as a known one.
template <class Table, class Name>
short FindIn(const Table& table, int count, const std::string& text, Name name) {
  const std::string wanted = Key(text);
  if (wanted.empty()) return 0;
  for (int i = 1; i <= count; ++i)
    if (Key(name(table[i])) == wanted) return static_cast<short>(i);
  return 0;
}

}  // namespace

InstrumentTables& Tables() {
  static InstrumentTables tables;
  return tables;
}

short FindCrystal(const std::string& name) {
  return FindIn(Tables().CrystalTable, 40, name,
                [](const CrystalEntry& c) -> const std::string& { return c.CrystalName; });
}

short FindElement(const std::string& symbol) {
  return FindIn(Tables().ElementTable, 100, symbol,
                [](const ElementEntry& e) -> const std::string& { return e.ElementSymbol; });
}

short FindXraySymbol(const std::string& symbol) {
  return FindIn(Tables().XraySymbols, 6, symbol,
                [](const std::string& s) -> const std::string& { return s; });
}

}  // namespace tavrin
