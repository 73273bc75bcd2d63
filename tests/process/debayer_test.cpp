// Debayering: the bilinear method against OpenCV's cvtColor Bayer conversions
// sample for sample, VNG against bilinear on a rendered colour chart, and the
// Bayer pattern read from a header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>

#include "process/bayer_pattern.h"
#include "process/debayer.h"
#include "process_test_support.h"

namespace quillet {
namespace {

// OpenCV names a conversion by the colours of the second row's second and third
// pixels, so its "BG" code is the RGGB tile at the first pixel.
struct OpenCVCode {
  BayerPattern pattern;
  int code;
};
constexpr OpenCVCode kCodes[] = {
    {BAYER_RGGB, cv::COLOR_BayerBG2RGB},
    {BAYER_GRBG, cv::COLOR_BayerGB2RGB},
    {BAYER_BGGR, cv::COLOR_BayerRG2RGB},
    {BAYER_GBRG, cv::COLOR_BayerGR2RGB},
};

FITSImage* Debayered(const FITSImage* raw, BayerPattern pattern, DebayerMethod method) {
  FITSImage* rgb = MakeEmpty(raw->naxis1, raw->naxis2, 3);
  EXPECT_TRUE(DebayerSamples(raw, pattern, method, rgb));
  return rgb;
}

// Samples that are multiples of 4, so that the means of two and of four are
// whole numbers and OpenCV's 16-bit integer results are exact.
TEST(Debayer, BilinearEqualsOpenCVForEveryPatternAndSize) {
  std::mt19937 random(25);
  const int sizes[][2] = {{3, 3}, {9, 7}, {8, 6}, {64, 5}, {521, 343}};
  for (const auto& size : sizes) {
    const int columns = size[0], rows = size[1];
    cv::Mat mosaic(rows, columns, CV_16UC1);
    FITSImage* raw = MakeEmpty(columns, rows, 1);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) {
        const uint16_t value = static_cast<uint16_t>(4 * (random() % 16384));
        mosaic.at<uint16_t>(r, c) = value;
        raw->data[0][r][c] = value;
      }
    for (const OpenCVCode& code : kCodes) {
      cv::Mat expected;
      cv::cvtColor(mosaic, expected, code.code);
      FITSImage* rgb = Debayered(raw, code.pattern, DEBAYER_BILINEAR);
      int differences = 0;
      for (int p = 0; p < 3; ++p)
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < columns; ++c)
            if (rgb->data[p][r][c] != expected.at<cv::Vec3w>(r, c)[p] && differences++ < 3)
              ADD_FAILURE() << BayerPatternName(code.pattern) << " " << columns << "x" << rows << " [" << p << "]["
                            << r << "][" << c << "] " << rgb->data[p][r][c] << " vs "
                            << expected.at<cv::Vec3w>(r, c)[p];
      FreeFITSImage(rgb);
    }
    FreeFITSImage(raw);
  }
}

// A test chart: saturated patches with straight and curved edges, thin slanted
// lines and a smooth colour ramp, each pixel the mean of 4 x 4 points inside it.
void ChartColour(double x, double y, double rgb[3]) {
  static const double kPatches[6][3] = {{900, 80, 60}, {70, 850, 90}, {60, 90, 880},
                                        {880, 860, 70}, {80, 870, 860}, {870, 80, 850}};
  rgb[0] = 200 + 3 * x;
  rgb[1] = 300 + 2 * y;
  rgb[2] = 500 - x - y;
  if (x >= 8 && x < 88 && y >= 8 && y < 48) {
    const int patch = static_cast<int>((x - 8) / 27) + 3 * static_cast<int>((y - 8) / 20);
    for (int k = 0; k < 3; ++k) rgb[k] = kPatches[patch][k];
  }
  if ((x - 30) * (x - 30) + (y - 72) * (y - 72) < 14 * 14) rgb[0] = 950, rgb[1] = 950, rgb[2] = 950;
  if (x > 55 && x < 90 && y > 55 && y < 90 && std::fmod(x * 0.5 + y * 0.866, 5.0) < 1.6)
    rgb[0] = 40, rgb[1] = 40, rgb[2] = 40;
}

TEST(Debayer, VngFollowsEdgesBetterThanBilinearOnAColourChart) {
  const int size = 96;
  FITSImage* truth = MakeEmpty(size, size, 3);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      double sum[3] = {0, 0, 0};
      for (int i = 0; i < 16; ++i) {
        double rgb[3];
        ChartColour(c + (i % 4 + 0.5) / 4, r + (i / 4 + 0.5) / 4, rgb);
        for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
      }
      for (int k = 0; k < 3; ++k) truth->data[k][r][c] = static_cast<float>(sum[k] / 16);
    }
  for (const OpenCVCode& code : kCodes) {
    FITSImage* raw = MakeEmpty(size, size, 1);
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) raw->data[0][r][c] = truth->data[BayerColorAt(code.pattern, r, c)][r][c];
    double error[3] = {0, 0};
    for (DebayerMethod method : {DEBAYER_BILINEAR, DEBAYER_VNG}) {
      FITSImage* rgb = Debayered(raw, code.pattern, method);
      double squares = 0;
      for (int k = 0; k < 3; ++k)
        for (int r = 2; r < size - 2; ++r)
          for (int c = 2; c < size - 2; ++c) {
            squares += std::pow(rgb->data[k][r][c] - truth->data[k][r][c], 2);
            if (k == BayerColorAt(code.pattern, r, c)) EXPECT_EQ(rgb->data[k][r][c], raw->data[0][r][c]);
          }
      error[method] = std::sqrt(squares / (3.0 * (size - 4) * (size - 4)));
      FreeFITSImage(rgb);
    }
    std::printf("%s: rms error bilinear %.2f, VNG %.2f\n", BayerPatternName(code.pattern), error[DEBAYER_BILINEAR],
                error[DEBAYER_VNG]);
    EXPECT_LT(error[DEBAYER_VNG], 0.9 * error[DEBAYER_BILINEAR]) << BayerPatternName(code.pattern);
    FreeFITSImage(raw);
  }
  FreeFITSImage(truth);
}

TEST(Debayer, AGreyFrameStaysGreyAndTinyFramesAreRefused) {
  FITSImage* grey = MakeSamples({Rows(7, std::vector<float>(9, 123.5f))});
  for (DebayerMethod method : {DEBAYER_BILINEAR, DEBAYER_VNG}) {
    FITSImage* rgb = Debayered(grey, BAYER_GBRG, method);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(PlaneRows(rgb, k), PlaneRows(grey, 0));
    FreeFITSImage(rgb);
  }
  FITSImage* narrow = MakeEmpty(2, 8, 1);
  FITSImage* out = MakeEmpty(2, 8, 3);
  EXPECT_FALSE(DebayerSamples(narrow, BAYER_RGGB, DEBAYER_BILINEAR, out));
  EXPECT_FALSE(DebayerSamples(grey, BAYER_NONE, DEBAYER_BILINEAR, out));
  EXPECT_EQ(DebayerFrame(narrow, BAYER_RGGB, DEBAYER_VNG), nullptr);
  FreeFITSImage(narrow);
  FreeFITSImage(out);
  FreeFITSImage(grey);
}

// XBAYROFF/YBAYROFF say how far the frame's first pixel lies from the tile's.
TEST(Debayer, ThePatternComesFromBayerpatShiftedByItsOffsets) {
  const struct {
    std::vector<std::string> cards;
    BayerPattern pattern;
  } cases[] = {
      {{}, BAYER_NONE},
      {{"BAYERPAT= 'RGGB'"}, BAYER_RGGB},
      {{"BAYERPAT= 'bggr    '"}, BAYER_BGGR},
      {{"BAYERPAT= 'RGGB'", "XBAYROFF=                    1"}, BAYER_GRBG},
      {{"BAYERPAT= 'RGGB'", "YBAYROFF=                    1"}, BAYER_GBRG},
      {{"BAYERPAT= 'RGGB'", "XBAYROFF=                    1", "YBAYROFF=                    3"}, BAYER_BGGR},
      {{"BAYERPAT= 'GRBG'", "XBAYROFF=                    2"}, BAYER_GRBG},
      {{"BAYERPAT= 'RGBG'"}, BAYER_NONE},
      {{"BAYERPAT=                    1"}, BAYER_NONE},
  };
  for (const auto& c : cases) {
    FITSImage* image = MakeEmpty(4, 4, 1);
    int32_t end = 0;
    ASSERT_TRUE(FindFITSCard(image->header, "END     ", &end));
    for (const std::string& card : c.cards) {
      ASSERT_TRUE(InsertBlankFITSCard(&image->header, end));
      ASSERT_TRUE(SetFITSCard(&image->header, end++, card.c_str()));
    }
    EXPECT_EQ(ReadBayerPattern(image->header), c.pattern) << (c.cards.empty() ? "" : c.cards.back());
    FreeFITSImage(image);
  }
}

}  // namespace
}  // namespace quillet
