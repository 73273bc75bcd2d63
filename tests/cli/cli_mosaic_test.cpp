// quillet-cli mosaic: two star fields registered by their stars and combined as
// Mosaic with does, and the statuses of its failures.
#include <cmath>

#include "../analysis/star_field.h"
#include "cli_test_support.h"
#include "image/fits_file.h"

namespace quillet {
namespace {

using namespace star_field;

// A FITS file of the star field moved by (dx, dy).
std::string StarFile(const std::string& name, const std::vector<FieldStar>& stars, double dx, double dy) {
  Image* frame = MakeStarFrame(name.c_str(), 120, 90, stars, dx, dy, 5);
  const std::string path = MakeFile(name, -32, 2, 120, 90, 1, 0.0,
                                    [frame](int, int r, int c) { return GetImageSample(frame, 0, r, c); });
  DestroyImage(frame);
  return path;
}

TEST(CliMosaic, StarFieldsTwentyColumnsApartMakeACanvasTwentyColumnsWider) {
  const auto stars = RandomStars(40, 140, 90, 3);
  const std::string a = StarFile("a.fit", stars, 0, 0);
  // B shows the field 20.5 columns further right; the canvas bound truncates.
  const std::string b = StarFile("b.fit", stars, -20.5, 0);
  const std::string out = (Scratch() / "mosaic.fit").string();
  const Result result = RunCli({"mosaic", a, b, out});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("pairs=", 0), 0u) << result.out;
  EXPECT_NE(result.out.find(" columns=140 rows=90\n"), std::string::npos) << result.out;
  std::FILE* stream = std::fopen(out.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  FITSImage* mosaic = ReadFITSFile(stream);
  std::fclose(stream);
  ASSERT_NE(mosaic, nullptr);
  EXPECT_EQ(mosaic->naxis1, 140);
  EXPECT_EQ(mosaic->naxis2, 90);
  // The strip only B covers holds B's stars: the brightest star there is where
  // the field has it.
  for (const FieldStar& star : stars)
    if (star.x > 125 && star.x < 136 && star.y > 4 && star.y < 86 && star.flux > 8000)
      EXPECT_GT(mosaic->data[0][std::lround(star.y)][std::lround(star.x)], 200.0f) << star.x << "," << star.y;
  FreeFITSImage(mosaic);
}

TEST(CliMosaic, FieldsAWholeNumberOfColumnsApartAreCombinedSampleForSample) {
  const auto stars = RandomStars(40, 140, 90, 3);
  Image* a = MakeStarFrame("a", 120, 90, stars, 0, 0, 5);
  Image* b = MakeStarFrame("b", 120, 90, stars, -20, 0, 6);
  const auto file = [](const char* name, Image* frame) {
    return MakeFile(name, -32, 2, 120, 90, 1, 0.0, [frame](int, int r, int c) { return GetImageSample(frame, 0, r, c); });
  };
  const std::string out = (Scratch() / "mosaic.fit").string();
  const Result result = RunCli({"mosaic", file("a.fit", a), file("b.fit", b), out});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find(" columns=140 rows=90\n"), std::string::npos) << result.out;
  std::FILE* stream = std::fopen(out.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  FITSImage* mosaic = ReadFITSFile(stream);
  std::fclose(stream);
  ASSERT_NE(mosaic, nullptr);
  ASSERT_EQ(mosaic->naxis1, 140);
  int wrong = 0;
  for (int16_t r = 0; r < 90; ++r)
    for (int16_t k = 0; k < 140; ++k) {
      const float inA = k < 120 ? GetImageSample(a, 0, r, k) : 0.0f, inB = k >= 20 ? GetImageSample(b, 0, r, k - 20) : 0.0f;
      wrong += mosaic->data[0][r][k] != (k < 20 ? inA : k >= 120 ? inB : (inA + inB) * 0.5f);
    }
  EXPECT_EQ(wrong, 0);
  FreeFITSImage(mosaic);
  DestroyImage(a);
  DestroyImage(b);
}

TEST(CliMosaic, UsageUnreadableInputsNoTransformAndUnwritableOutput) {
  const auto stars = RandomStars(40, 140, 90, 3);
  const std::string a = StarFile("a.fit", stars, 0, 0);
  const std::string b = StarFile("b.fit", stars, -20, 0);
  const std::string blank = MakeFile("blank.fit", -32, 2, 120, 90, 1, 0.0, [](int, int, int) { return 7.0f; });
  const std::string missing = (Scratch() / "missing.fit").string();
  const std::string out = (Scratch() / "out.fit").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // how standard error begins
  } cases[] = {
      {{"mosaic", a, b}, 1, "usage: quillet-cli mosaic A B OUT"},
      {{"mosaic", missing, b, out}, 2, Message302("missing.fit")},
      {{"mosaic", a, missing, out}, 2, Message302("missing.fit")},
      {{"mosaic", a, blank, out}, 2, "Can't create image alignment matrix!"},
      {{"mosaic", a, b, "/dev/full"}, 3, "Quillet can't write the file \"full\""},
  };
  for (const Case& c : cases) {
    const Result result = RunCli(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[1] << " " << c.arguments[2];
    EXPECT_EQ(result.err.rfind(c.err, 0), 0u) << result.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
}  // namespace quillet
