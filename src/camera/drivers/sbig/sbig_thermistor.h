// The vendor cameras' thermistor conversions, between degrees Celsius and the
// readings of their 12-bit converter (full scale 4096).
//
// Each thermistor measures 3.0 units at 25 °C and its resistance changes by a
// factor `ratio` every `deltaT` degrees; it sits in a bridge with resistance
// `bridge`.  The imager's sensor doubles as the regulation setpoint's scale.
//
// Invariants:
// - The two directions are inverse on the imager (0 °C ↔ 1783, −10 ↔ 2168).
// - A reading of 0 or of 4096 and above has no temperature: it gives NaN, which
//   callers show as unavailable, never an infinity.
#pragma once

#include <cstdint>

namespace quillet {

struct Thermistor {
  double ratio;
  double bridge;
  double deltaT;
};

constexpr Thermistor kImagerThermistor = {2.57, 10.0, 25.0};
constexpr Thermistor kAmbientThermistor = {7.791, 3.0, 45.0};

// Degrees Celsius of a converter reading; NaN when the reading has none.
double ThermistorCelsius(uint16_t reading, const Thermistor& sensor);
// The imager reading of a setpoint in degrees Celsius, truncated to 16 bits.
uint16_t SetpointUnits(double celsius);

}  // namespace quillet
