#pragma once
// The mode codes that cross the instrument interface, named.

namespace tavrin {

// The numbers are those of the process flags and the log; convert with static_cast where a
// file or a line needs them.
enum class FaradayMode : short { Insert = 1, Remove = 2 };
enum class OperatingMode : short { Position = 0, Velocity = 1 };
enum class FilamentStandbyMode : short { On = 1, Off = 2 };
// What SetDetector changes; the three indexes are into the detector's name lists.
enum class DetectorSetting : short { SlitSize = 1, SlitPosition = 2, Mode = 3 };

}  // namespace tavrin
