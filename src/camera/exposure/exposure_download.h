// Reading a finished exposure from the camera into an image, line by line.
//
// The rows of a rectangle (the window's selection, or the whole image) are read
// top to bottom; each line is combined with the image and the Camera's dark frame
// according to the frame kind, the exposure mode and the dark frame mode:
//
//   light frame, mode 5 after its first exposure   image += line   (sums the frames)
//   light frame, otherwise                         image  = line
//   dark frame, "Only", mode 5 after the first     dark += line; image = dark
//   dark frame, "Only", otherwise                  dark  = line; image = line
//   dark frame, any other dark frame mode          dark  = line; image -= line
//
// The image's FITS header is brought up to date with the frame's metadata before
// the rows are read (exposure_metadata.h).
//
// In the colour mode the filter position chooses the plane (green 1, blue 2, else 0),
// and a frame taken through no colour filter is copied into all three planes.
//
// Between rows the user interface gets its turn at most once every 100 ms; when it
// has stopped the readout (the exposure state is no longer downloading) the loop
// ends and the rows read so far stay in the image.  That is a success, not an error.
#pragma once

#include <cstdint>

namespace quillet {

struct Camera;
struct Image;
struct ImageObject;

// Downloads the camera's frame into `image` (the rectangle `region` of it, or all
// of it when `region` is none).  A dark frame needs the Camera's dark frame of the
// image's size.  1 success (or stopped by the user), 0 failure; failures are shown
// through the user-interface hooks' alert.
int16_t DownloadExposure(Camera* camera, Image* image, const ImageObject* region);

}  // namespace quillet
