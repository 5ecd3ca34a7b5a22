#pragma once
// Detector exchange moves: some spectrometers change a detector slit or mode only at a fixed
// spectrometer and Rowland-circle position, so the detector change goes there and back.

namespace tavrin {

// Reads the spectrometer motor's present position and Rowland position.
[[nodiscard]] bool DetectorExchangeSaveCurrent(short motor, float& position, float& rowland);
// Moves the spectrometer and its Rowland circle there and waits until both have arrived.
[[nodiscard]] bool DetectorExchangeMove(short motor, float position, float rowland);

}  // namespace tavrin
