// The demonstration camera: a CameraDriver that needs no hardware.
//
// It serves the lines of "DemoImage.fit", read at every connection from the working
// folder, or else from beside the program or from its installed data folder
// (base/data_files.h); without a readable file it serves the same star field
// rendered in memory (simulators/sky/star_field.h), never a blank sky, and says
// once where its sky comes from.
// It simulates temperature regulation, offers five filter positions, four
// antiblooming levels and two readout modes, and paces each line's download at
// about 50,000 pixels a second.
// A light frame delivers the picture; a dark frame (shutter closed) delivers the
// sensor's own signal instead: the picture's smallest sample as the bias pedestal,
// read noise of 9 counts from a fixed seed, and dark current of 0.5 counts a
// second of exposure, so that subtracting it leaves the picture's sky and stars.
//
// Invariants:
// - The driver data is the FITSImage read at CAM_OPEN, or none; it is freed at CAM_CLOSE.
// - Readout mode n (1 or 2) is the image's width and height divided by n; lines and
//   columns are not combined, so mode 2 delivers the top-left quarter.
// - A line is read from the row the line counter names; the counter restarts at 0 when
//   an exposure ends.  Pixels outside the image come back as 0.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;
struct FITSImage;

// The name of the picture the driver serves, looked for as base/data_files.h describes.
constexpr const char* kDemoImageFileName = "DemoImage.fit";

// The sky the demonstration camera and the simulated Cookbook camera look at:
// DemoImage.fit from the working folder, beside the program or the installed data
// folder (base/data_files.h), or else the project's star field rendered in memory.
// Says where it came from (ReportCameraNotice) and gives none only when memory
// runs out; the caller frees it.
FITSImage* LoadDemoSky();

int16_t DemoCameraDriver(int16_t command, Camera* camera);

// The wait, in milliseconds, that reading a line of `pixelCount` pixels takes:
// pixelCount / 50, at least 1.
uint32_t DemoLineWaitMilliseconds(int16_t pixelCount);

}  // namespace quillet
