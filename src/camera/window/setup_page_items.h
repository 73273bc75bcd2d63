// Item numbers of the Setup page (dialog template 201), shared by the page itself
// and the demonstration that connects through it.  They must match the template's
// items.
#pragma once

#include <cstdint>

namespace quillet {

constexpr int16_t kSetupConnectItem = 3;  // "Connect" / "Disconnect"
constexpr int16_t kSetupCameraItem = 5;
constexpr int16_t kSetupFilterItem = 7;
constexpr int16_t kSetupPortLabelItem = 8;  // "Camera Port:"
constexpr int16_t kSetupPortItem = 9;
constexpr int16_t kSetupIndiServerItem = 10;   // "INDI Server...", for the INDI camera
constexpr int16_t kSetupIndiSummaryItem = 11;  // the INDI server and devices chosen

}  // namespace quillet
