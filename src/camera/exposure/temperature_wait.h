// Waiting for a regulated sensor to settle at its setpoint before exposing: the
// dark current, and so every dark frame that calibrates a light one, depends on
// the sensor's temperature, so exposures taken while it still cools are not the
// exposures the header's SET-TEMP describes.
//
// The sensor has settled once its temperature has stayed within the tolerance of
// the setpoint for the settling time; the wait gives up at its time limit.  The
// caller polls (quillet-cli from its loop, the Camera Control window from idle
// ticks) and says how long it has waited.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quillet {

struct Camera;

struct TemperatureWait {
  float tolerance = 0.5f;        // degrees C either side of the setpoint
  uint32_t settleMs = 30000;     // how long it must stay within the tolerance
  uint32_t limitMs = 1800000;    // when to give up
  uint32_t startedMs = 0;        // tick count when the wait began
  bool within = false;
  uint32_t withinSinceMs = 0;    // tick count when it last came within the tolerance
  float imager = 0.0f;           // the last reading
  float setpoint = 0.0f;
};

enum TemperatureWaitState : int16_t {
  TEMPERATURE_WAITING = 0,
  TEMPERATURE_SETTLED = 1,
  TEMPERATURE_TIMED_OUT = 2,
  TEMPERATURE_UNREADABLE = 3,  // regulation off, or the temperature can't be read
};

// Starts the clock of `wait` (its tolerance and times as set) at `nowMs`.
void BeginTemperatureWait(TemperatureWait* wait, uint32_t nowMs);

// Reads the sensor once and says where the wait stands at `nowMs`.
int16_t CheckTemperatureWait(Camera* camera, TemperatureWait* wait, uint32_t nowMs);

// "Waiting for the sensor: -4.3 C, setpoint -5.0 C" with, once within the
// tolerance, " (settled for 12 of 30 s)".
void DescribeTemperatureWait(const TemperatureWait& wait, uint32_t nowMs, char* text, std::size_t capacity);

}  // namespace quillet
