// The Cookbook 245: a home-built CCD camera driven entirely by software through a
// parallel port.
//
// Clock patterns go out through the data register, the converter is strobed
// through the control register, and each 12-bit sample comes back as three 4-bit
// nibbles through the status register.  The driver holds one camera at a time.
//
// Invariants:
// - The selected readout mode is 1 to 8 (4 until one is selected); a mode index
//   outside that range is refused and changes nothing.
// - The control register's base bits K are 4 from a dark frame's start to the next
//   start, 0 otherwise; every sequence writes K into the control register.
// - GetCookbookImageDataRow writes exactly the selected mode's width of samples,
//   each the converter's value minus the bias reference, clamped to 0..4095.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;
class CookbookSimulator;

int32_t OpenCookbookDriver(uint16_t baseAddress);
int32_t CloseCookbookDriver();
int32_t SetCookbookReadoutMode(int16_t index);
int32_t GetCookbookReadoutMode(int16_t* width, int16_t* height, int16_t* horizontalFactor,
                               int16_t* verticalFactor);
int32_t StartCookbookExposure(int16_t light);
int32_t EndCookbookExposure();
int32_t GetCookbookImageDataRow(uint16_t* out);

// A sample from the status bytes read under nibble selects 1, 2 and 3; the XOR
// undoes the port's inversion of status bit 7.
uint16_t CookbookSample(uint8_t s1, uint8_t s2, uint8_t s3);

// The camera on a parallel port (LPT1..LPT3, through the kernel's parport device).
int16_t CookbookCameraDriver(int16_t command, Camera* camera);
// The same driver talking to the register-level simulator of the camera.
int16_t SimulatedCookbookCameraDriver(int16_t command, Camera* camera);
// The simulator behind the simulated camera while it is connected, or none.
CookbookSimulator* GetConnectedCookbookSimulator();

}  // namespace quillet
