// Thermistor conversions (see sbig_thermistor.h).
#include "camera/drivers/sbig/sbig_thermistor.h"

#include <cmath>
#include <limits>

namespace quillet {

namespace {

constexpr double kFullScale = 4096.0;
constexpr double kResistanceAt25 = 3.0;

}  // namespace

double ThermistorCelsius(uint16_t reading, const Thermistor& sensor) {
  if (reading == 0 || reading >= kFullScale) return std::numeric_limits<double>::quiet_NaN();
  const double resistance = kResistanceAt25 * (kFullScale / reading - 1.0);
  return 25.0 - sensor.deltaT * std::log(sensor.bridge / resistance) / std::log(sensor.ratio);
}

uint16_t SetpointUnits(double celsius) {
  const Thermistor& sensor = kImagerThermistor;
  const double resistanceFactor = std::pow(sensor.ratio, (25.0 - celsius) / sensor.deltaT);
  const double units = kFullScale / (sensor.bridge / (kResistanceAt25 * resistanceFactor) + 1.0);
  // A setpoint no thermistor can read (NaN, far beyond the scale) goes to the nearest end.
  if (!(units > 0.0)) return 0;
  return units < kFullScale ? static_cast<uint16_t>(units) : static_cast<uint16_t>(kFullScale - 1);
}

}  // namespace quillet
