/*
 * Parses and checks the TANGO motor map INI file into a TangoMap. TangoMapRead makes two passes.
 * The first walks every key once and refuses keys before any section, unknown keys, repeated
 * sections and motor sections beyond motorCount. The second uses a Reader that passes each
 * expected key through a check lambda, which either stores the value in the map or makes Reader
 * record a message. A chain of && stops at the first refusal, and that message is returned through
 * error. FullName turns a mapped device into the name a client opens.
 */
#include "tango/TangoMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "shell/IniFile.h"
#include "shell/Misc.h"

namespace tavrin {

namespace {

// Keys allowed in each kind of section, compared without regard to case through Among; a key
// missing from its section's list fails the first pass of TangoMapRead.
const char* const kMotorKeys[] = {"Device",        "Position", "State",        "Stop",
                                  "LimitSwitches", "Velocity", "Acceleration", "Scale",
                                  "SetPosition",   "Jog",      "Crystal",      "FlipBusy"};
const char* const kServerKeys[] = {"Host", "Database", "TimeoutMs"};
const char* const kOutputKeys[] = {"Device", "Output"};

bool SameName(const std::string& a, const char* b) {
  return ToUpper(a) == ToUpper(b);
}

template <std::size_t N>
bool Among(const std::string& key, const char* const (&keys)[N]) {
  return std::any_of(std::begin(keys), std::end(keys),
                     [&](const char* k) { return SameName(key, k); });
}

// 1..13 for a section named MotorN, else 0.
int MotorSection(const std::string& section) {
  const std::string s = ToUpper(section);
  // The length check of 6 to 7 allows at most two digits after MOTOR: "Motor7" gives 7 and
  // "motor13" gives 13, while "Motor", "Motor14", "Motor07" and "MotorX" give 0.
  if (s.size() < 6 || s.size() > 7 || s.compare(0, 5, "MOTOR") != 0) return 0;
  int n = 0;
  auto [end, ec] = std::from_chars(s.data() + 5, s.data() + s.size(), n);
  // The parse must reach the end of the string, so trailing characters fail, and s[5] == '0'
  // refuses a leading zero.
  if (ec != std::errc() || end != s.data() + s.size() || s[5] == '0') return 0;
  return n >= 1 && n <= 13 ? n : 0;
}

// An attribute's or command's name: letters, digits and underscores.
bool IsName(const std::string& t) {
  // The length is capped at 64. An empty name fails here, so callers that allow an empty optional
  // value handle it before calling this.
  return !t.empty() && t.size() <= 64 && std::all_of(t.begin(), t.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  });
}

// A device's name: three parts of letters, digits, "_", "-" and ".", separated by "/".
bool IsDevice(const std::string& t) {
  if (t.empty() || t.size() > 200) return false;
  int slashes = 0;
  // previous starts as '/' so that a leading slash fails like a doubled one, and the final check
  // refuses a trailing slash: "a/b/c" passes, while "/a/b/c", "a//b/c" and "a/b" fail.
  char previous = '/';
  for (char c : t) {
    if (c == '/') {
      if (previous == '/') return false;
      ++slashes;
    } else if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') {
      return false;
    }
    previous = c;
  }
  return slashes == 2 && previous != '/';
}

// "host:port", the host of letters, digits, "-" and ".".
bool IsHost(const std::string& t) {
  // rfind takes the last colon, so the port is everything after it, and a colon at position 0
  // means there is no host: "lab-1.local:10000" passes, while ":10000", "host:", "host:0" and
  // "host:70000" fail.
  const std::size_t colon = t.rfind(':');
  if (colon == std::string::npos || colon == 0 || t.size() > 200) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = t[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  int port = 0;
  auto [end, ec] = std::from_chars(t.data() + colon + 1, t.data() + t.size(), port);
  return ec == std::errc() && end == t.data() + t.size() && port >= 1 && port <= 65535;
}

std::optional<double> Number(const std::string& text) {
  const std::string t = Trim(text);
  double value = 0;
  // The whole trimmed text must be consumed, so "1.5x" and empty text fail; parsed inf or nan
  // values are refused by the isfinite check.
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// Reads keys of one INI file. Each method returns true when the key is absent or passes its check.
// On refusal it stores, in error, a message naming the value, key, section, file and expected
// form, which TangoMapRead copies out at the end.
class Reader {
 public:
  explicit Reader(const std::string& path) : path_(path) {}

  // The key's value when present (blanks trimmed); false after setting error when check refuses
  // it.
  template <class Check>
  bool Key(const std::string& section, const char* key, Check&& check, const char* what) {
    std::optional<std::string> value = IniReadValue(path_, section, key);
    // An absent key leaves the field at the default set by TangoMap{} and counts as success.
    if (!value) return true;
    const std::string v = Trim(*value);
    if (check(v)) return true;
    error = "Bad value \"" + v + "\" of key " + key + " in section [" + section + "] in " + path_ +
            ": " + what;
    return false;
  }
  // A name key: empty allowed when optional (the thing is not present).
  bool Name(const std::string& section, const char* key, std::string& field, bool optional) {
    return Key(
        section, key,
        [&](const std::string& v) {
          // An empty optional value clears the field, overriding a default such as
          // "Limit_switches", so the device is taken to lack that attribute.
          if (v.empty() && optional) {
            field.clear();
            return true;
          }
          if (!IsName(v)) return false;
          field = v;
          return true;
        },
        optional ? "a name of letters, digits and \"_\", or nothing"
                 : "a name of letters, digits and \"_\"");
  }
  // IsDevice fails on empty text, so a present but empty Device key is refused. A missing key
  // leaves the field empty, and TangoMapRead checks for that separately.
  bool DeviceKey(const std::string& section, std::string& field) {
    return Key(
        section, "Device",
        [&](const std::string& v) {
          if (!IsDevice(v)) return false;
          field = v;
          return true;
        },
        "a device name domain/family/member");
  }

  // Empty unless a check refused a value; then it holds that refusal's message.
  std::string error;

 private:
  std::string path_;
};

}  // namespace

std::string TangoMap::FullName(const std::string& device) const {
  if (Host.empty()) return device;
  return "tango://" + Host + "/" + device + (Database ? "" : "#dbase=no");
}

bool TangoMapRead(const std::string& path, int motorCount, TangoMap& map, std::string& error) {
  // Resetting the map first means every key left out takes its default, and nothing from an
  // earlier read survives, even when this read fails.
  map = TangoMap{};
  IniFileHold hold(path);
  const std::vector<IniKey> keys = IniReadKeys(path);
  // A file that cannot be read, or that has no keys, is refused at once.
  if (keys.empty()) {
    error = "The motor map " + path + " is missing or holds no key";
    return false;
  }
  // Every key known; a section written twice would have its second half ignored.
  std::set<std::string> seen;
  // "\n" marks that no section is open yet, so the first key's section is entered into seen.
  std::string open = "\n";  // no section yet
  for (const IniKey& k : keys) {
    const std::string section = ToUpper(k.Section);
    // seen is checked only when the section changes, so consecutive keys of one section pass, and
    // a section name that comes back after another section's keys fails.
    if (section != open) {
      if (!seen.insert(section).second) {
        error = "Section [" + k.Section + "] appears twice in " + path;
        return false;
      }
      open = section;
    }
    // Keys with an empty section name (before the first section) and keys of unknown sections
    // match no list, so they reach the error below.
    const int motor = MotorSection(k.Section);
    bool known = false;
    if (motor)
      known = Among(k.Key, kMotorKeys);
    else if (section == "SERVER")
      known = Among(k.Key, kServerKeys);
    else if (section == "FARADAY" || section == "FILAMENTSTANDBY")
      known = Among(k.Key, kOutputKeys);
    if (!known) {
      error = k.Section.empty()
                  ? "Key " + k.Key + " before the first section in " + path
                  : "Unknown key " + k.Key + " in section [" + k.Section + "] in " + path;
      return false;
    }
    // motor is 0 outside MotorN sections, so this limits only motor sections: with motorCount 6,
    // any key in [Motor8] fails.
    if (motor > motorCount) {
      error = "Section [" + k.Section + "] in " + path + " names motor " + std::to_string(motor) +
              ", but the motor table has " + std::to_string(motorCount);
      return false;
    }
  }

  Reader r(path);
  // The && chain stops at the first refused key, leaving its message in r.error.
  bool ok = r.Key(
                "Server", "Host",
                [&](const std::string& v) {
                  // An empty Host is allowed and is stored as empty.
                  if (!v.empty() && !IsHost(v)) return false;
                  map.Host = v;
                  return true;
                },
                "host:port, or nothing for the database of TANGO_HOST") &&
            r.Key(
                "Server", "Database",
                [&](const std::string& v) {
                  // Only the exact text 0 or 1 is accepted, so "true" or "01" is refused.
                  if (v != "0" && v != "1") return false;
                  map.Database = v == "1";
                  return true;
                },
                "1 or 0") &&
            r.Key(
                "Server", "TimeoutMs",
                [&](const std::string& v) {
                  auto n = Number(v);
                  // Only whole numbers from 10 to 10000: "300" gives 300, while "300.5" and "5"
                  // are refused.
                  if (!n || *n != std::floor(*n) || *n < 10 || *n > 10000) return false;
                  map.TimeoutMs = static_cast<int>(*n);
                  return true;
                },
                "whole milliseconds from 10 to 10000");
  // FullName adds #dbase=no only after a host, so Database 0 without a Host could not form a
  // usable name and is refused.
  if (ok && !map.Database && map.Host.empty()) {
    error = "Key Database in section [Server] in " + path +
            " is 0, which needs the server's Host (host:port)";
    return false;
  }
  // Maps each upper-cased device name to the first motor that uses it, so the same device in two
  // motor sections fails, whatever its case.
  std::map<std::string, int> devices;
  for (int m = 1; ok && m <= motorCount; ++m) {
    // Motors is indexed by motor number directly, so entry 0 is never filled.
    TangoMotorMap& motor = map.Motors[static_cast<std::size_t>(m)];
    const std::string section = "Motor" + std::to_string(m);
    // Position, State and Stop are not optional, so an empty value is refused, while a missing key
    // keeps the default name.
    ok = r.DeviceKey(section, motor.Device) && r.Name(section, "Position", motor.Position, false) &&
         r.Name(section, "State", motor.State, false) &&
         r.Name(section, "Stop", motor.Stop, false) &&
         r.Name(section, "LimitSwitches", motor.LimitSwitches, true) &&
         r.Name(section, "Velocity", motor.Velocity, true) &&
         r.Name(section, "Acceleration", motor.Acceleration, true) &&
         r.Name(section, "SetPosition", motor.SetPosition, true) &&
         r.Name(section, "Jog", motor.Jog, true) &&
         r.Name(section, "Crystal", motor.Crystal, true) &&
         r.Name(section, "FlipBusy", motor.FlipBusy, true) &&
         r.Key(
             section, "Scale",
             [&](const std::string& v) {
               auto n = Number(v);
               // The magnitude must lie between 1e-9 and 1e9. Negative values pass, and a negative
               // scale flips the sign of every position sent to the device or read from it.
               if (!n || *n == 0.0 || std::fabs(*n) > 1e9 || std::fabs(*n) < 1e-9) return false;
               motor.Scale = *n;
               return true;
             },
             "a number other than 0");
    // break leaves ok false, so the last lines copy r.error out.
    if (!ok) break;
    // A missing Device key leaves the field empty from the reset. A present but empty one has
    // already been refused by DeviceKey.
    if (motor.Device.empty()) {
      error = "Motor " + std::to_string(m) + " has no device: key Device in section [" + section +
              "] in " + path + " is missing";
      return false;
    }
    const auto [at, added] = devices.emplace(ToUpper(motor.Device), m);
    if (!added) {
      error = "Key Device in section [" + section + "] in " + path + " names device " +
              motor.Device + ", which motor " + std::to_string(at->second) + " uses already";
      return false;
    }
  }
  // Both output sections share one check, and unlike a motor's, their Device may be empty.
  for (const auto& entry :
       {std::pair{"Faraday", &map.Faraday}, std::pair{"FilamentStandby", &map.FilamentStandby}}) {
    if (!ok) break;
    const char* section = entry.first;
    TangoOutputMap* output = entry.second;
    ok = r.Key(
             section, "Device",
             [&](const std::string& v) {
               if (v.empty()) return true;
               if (!IsDevice(v)) return false;
               output->Device = v;
               return true;
             },
             "a device name domain/family/member, or nothing") &&
         r.Name(section, "Output", output->Output, true);
    // Device and Output must be set together: a device with no output name, or an output name with
    // no device, is refused, while leaving both empty means the instrument lacks that output.
    if (ok && output->Device.empty() != output->Output.empty()) {
      error = std::string("Section [") + section + "] in " + path +
              " needs both Device and Output, or neither";
      return false;
    }
  }
  // Errors set directly above return early, so only Reader refusals reach this line with ok false.
  if (!ok) error = r.error;
  return ok;
}

}  // namespace tavrin
