// quillet-cli mosaic A B OUT: A enlarged to a canvas holding both images, filled
// from both and averaged where they overlap, exactly as Process > Mosaic with
// does to A's window with B; the files carry no marked objects, so the two are
// registered by their stars.  Prints the match as pairs=N rms=R and the canvas
// size.
#include <cstdio>

#include "analysis/alignment.h"
#include "cli/cli_commands.h"
#include "display/image_statistics.h"
#include "process/mosaic.h"

namespace quillet {
namespace {

// The map from `source` to `target`, or a message and false.
bool Register(const Image* source, const Image* target, AlignmentFit* fit) {
  bool automatic;
  if (RegisterImages(source, target, fit, &automatic) == ALIGNMENT_FITTED) return true;
  std::fprintf(stderr, "Can't create image alignment matrix!  No transform between the images' stars was found.\n");
  return false;
}

int MosaicFiles(Image* a, Image* b, const char* pathA, const char* output) {
  AlignmentFit toA, toB;
  if (!Register(b, a, &toA)) return CLI_READ_FAILED;
  const MosaicCanvas canvas = PlanMosaicCanvas(GetImageWidth(a), GetImageHeight(a), GetImageWidth(b),
                                               GetImageHeight(b), toA.matrix);
  if (!Register(a, b, &toB)) return CLI_READ_FAILED;
  // A canvas no image can have (a wild map) is refused here, with its size.
  int failure;
  FITSImage* before = ResizeSamples(a, canvas.columns, canvas.rows, false, &failure);
  if (!before) return failure;
  MosaicSamples(before, GetImageFITS(b), GetImageFITS(a), &canvas, toB.matrix);
  FreeFITSImage(before);
  ComputeImageStatistics(a);
  std::printf("pairs=%d rms=%.17g columns=%lld rows=%lld\n", toA.pairs, toA.rmsPixels,
              static_cast<long long>(canvas.columns), static_cast<long long>(canvas.rows));
  return WriteDocumentOutput(a, FMT_FITS, DisplayOptions{}, pathA, output);
}

}  // namespace

int RunMosaicCommand(int argc, char** argv) {
  if (argc != 4) return PrintCommandUsage(*FindCliCommand("mosaic"));
  Image* a = ReadInputImage(argv[1]);
  if (!a) return CLI_READ_FAILED;
  Image* b = ReadInputImage(argv[2]);
  int status = CLI_READ_FAILED;
  if (b) status = MosaicFiles(a, b, argv[1], argv[3]);
  DestroyImage(a);
  DestroyImage(b);
  return status;
}

}  // namespace quillet
