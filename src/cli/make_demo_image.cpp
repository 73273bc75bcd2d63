// Writes DemoImage.fit, the project's star field (camera/simulators/sky/star_field.h)
// as 16-bit samples (BITPIX 16, BZERO 32768), for the demonstration camera and
// the simulated cameras, and for tools/run to describe.
#include <cstdio>

#include "base/file_paths.h"
#include "camera/simulators/sky/star_field.h"
#include "image/fits_file.h"
#include "image/fits_image.h"

int main(int argc, char** argv) {
  using namespace quillet;
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillet-make-demo-image OUTPUT.fit\n");
    return 1;
  }
  const std::vector<float> samples = RenderStarField();
  FITSImage* image = CreateFITSImage(16, 2, kStarFieldColumns, kStarFieldRows, 1, 32768.0, 1.0);
  if (!image) {
    std::fprintf(stderr, "quillet-make-demo-image: out of memory\n");
    return 1;
  }
  // A note after BSCALE, then the END card again.
  SetFITSCard(&image->header, 7, "COMMENT   Quillet demonstration star field (synthetic)");
  PutKeywordCard(&image->header, 8, "END");
  for (int r = 0; r < kStarFieldRows; ++r)
    for (int c = 0; c < kStarFieldColumns; ++c) image->data[0][r][c] = samples[r * kStarFieldColumns + c];

  std::FILE* stream = OpenFileStream(argv[1], "wb", "FITS");
  bool written = stream && WriteFITSFile(stream, image);
  if (stream) written = (std::fclose(stream) == 0) && written;
  FreeFITSImage(image);
  if (!written) {
    std::fprintf(stderr, "quillet-make-demo-image: can't write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
