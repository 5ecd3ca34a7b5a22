#pragma once
// The text layouts of KALVORAN.COR (last motor positions, offsets and crystals) and
// KALVORAN.ELM (element, line and crystal per spectrometer, shared with the suite), read and
// written without touching any program state, so that the same code serves the program, the
// tests and the fuzz targets.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

struct CalibrationValues {
  std::vector<float> Positions;       // motors 1..M
  std::vector<float> Offsets;         // motors 1..M
  std::vector<std::string> Crystals;  // tunable spectrometers 1..T
};

// Whether spectrometer spec (1..T) has a crystal of that name.
using CrystalCheck = std::function<bool(int spec, const std::string& crystal)>;

// Reads KALVORAN.COR written for `motors` motors and `specs` tunable spectrometers. Returns an
// empty text when the file fits that configuration, otherwise what does not fit (then `out` is
// left unchanged): an unbalanced quote, too few or too many values, a position that is not a
// number, a crystal the spectrometer does not have.
std::string ReadCalibrationValues(const std::string& content, int motors, int specs,
                                  const CrystalCheck& crystalFits, CalibrationValues& out);
// What can be used of a KALVORAN.COR that does not wholly fit. Each entry holds the file's
// value when it has one that fits that motor or spectrometer, and nothing otherwise.
struct CalibrationSalvage {
  std::vector<std::optional<float>> Positions;       // motors 1..M
  std::vector<std::optional<float>> Offsets;         // motors 1..M
  std::vector<std::optional<std::string>> Crystals;  // tunable spectrometers 1..T
  std::vector<std::string> Misfits;                  // what did not fit; empty: the file fits
};

// Reads what fits, value by value. Numbers come first, then the crystal names; a value that
// stands on the wrong side of that split is left out. Positions and offsets are used when the
// file holds two per motor of this configuration, or, for a file written for another
// configuration, two per motor of that one (its crystal count telling how many of its motors
// were spectrometers): then spectrometers and stage motors keep the values of their own number.
// A count that cannot be shared out so places no position at all. A crystal name is used on
// its own spectrometer only when that spectrometer has it.
CalibrationSalvage SalvageCalibrationValues(const std::string& content, int motors, int specs,
                                            const CrystalCheck& crystalFits);
// One value per line: positions, offsets (each as the shortest text that reads back exactly),
// then the crystals in double quotes.
std::string FormatCalibrationValues(const CalibrationValues& values);

struct ElementListScaler {
  short Number = 0;
  std::string Element, Xray, Crystal;
};
// Records of other programs of the suite, kept only to be written back unchanged.
struct ElementListOther {
  short First = 0, Second = 0;
  std::string Text1, Text2, Text3;
  double Number1 = 0, Number2 = 0, Number3 = 0;
};
struct ElementList {
  std::vector<ElementListScaler> Scalers;
  std::vector<ElementListOther> Others;
};

// Reads `scalers` scaler records, then other records up to the end. Throws std::runtime_error
// with the system's wording when the file cannot be read that way.
ElementList ReadElementList(const std::string& content, int scalers);
// One record per line, texts in double quotes.
std::string FormatElementList(const ElementList& list);

}  // namespace tavrin
