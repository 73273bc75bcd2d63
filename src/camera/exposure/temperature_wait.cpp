// Waiting for the sensor's temperature to settle (see temperature_wait.h).
#include "camera/exposure/temperature_wait.h"

#include <cmath>
#include <cstdio>

#include "camera/camera.h"

namespace quillet {

void BeginTemperatureWait(TemperatureWait* wait, uint32_t nowMs) {
  wait->startedMs = nowMs;
  wait->within = false;
  wait->withinSinceMs = nowMs;
}

int16_t CheckTemperatureWait(Camera* camera, TemperatureWait* wait, uint32_t nowMs) {
  int16_t on = 0;
  GetCameraRegulation(camera, &on, &wait->setpoint);
  float ambient = 0.0f, power = 0.0f;
  if (on != 1 || QueryCameraTemperatures(camera, &wait->imager, &ambient, &power) != 1 ||
      !std::isfinite(wait->imager))
    return TEMPERATURE_UNREADABLE;
  if (std::fabs(wait->imager - wait->setpoint) <= wait->tolerance) {
    if (!wait->within) wait->withinSinceMs = nowMs;
    wait->within = true;
    if (nowMs - wait->withinSinceMs >= wait->settleMs) return TEMPERATURE_SETTLED;
  } else {
    wait->within = false;
  }
  return nowMs - wait->startedMs >= wait->limitMs ? TEMPERATURE_TIMED_OUT : TEMPERATURE_WAITING;
}

void DescribeTemperatureWait(const TemperatureWait& wait, uint32_t nowMs, char* text, std::size_t capacity) {
  const int written = std::snprintf(text, capacity, "Waiting for the sensor: %.1f C, setpoint %.1f C",
                                    static_cast<double>(wait.imager), static_cast<double>(wait.setpoint));
  if (wait.within && written > 0 && static_cast<std::size_t>(written) < capacity)
    std::snprintf(text + written, capacity - written, " (settled for %u of %u s)",
                  static_cast<unsigned>((nowMs - wait.withinSinceMs) / 1000), static_cast<unsigned>(wait.settleMs / 1000));
}

}  // namespace quillet
