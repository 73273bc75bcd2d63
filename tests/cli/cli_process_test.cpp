// quillet-cli process, combine and separate run as a user runs them: the
// operations chained left to right, the FITS output keeping the input's type and
// scaling, the RGB round trip, and the statuses of bad options, unreadable
// inputs and unwritable outputs (the input never touched).
#include <cmath>

#include "cli_test_support.h"

namespace quillet {
namespace {

using Rows = std::vector<std::vector<float>>;

// Plane `plane` of a FITS file as rows, or nothing when it can't be read.
Rows ReadPlane(const std::string& path, int plane, FITSImage** header = nullptr) {
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return {};
  FITSImage* image = ReadFITSFile(stream);
  std::fclose(stream);
  if (!image) return {};
  Rows rows(image->naxis2, std::vector<float>(image->naxis1));
  for (int r = 0; r < image->naxis2; ++r)
    for (int c = 0; c < image->naxis1; ++c) rows[r][c] = image->data[plane][r][c];
  if (header)
    *header = image;
  else
    FreeFITSImage(image);
  return rows;
}

float Ramp(int, int r, int c) { return static_cast<float>(r * 4 + c); }

TEST(CliProcess, OperationsApplyLeftToRightAndKeepTheInputsType) {
  const std::string in = MakeFile("in.fit", 16, 2, 4, 3, 1, 32768.0, Ramp);
  const std::string before = ReadAll(in);
  const std::string out = (Scratch() / "out.fit").string();
  Result result = RunCli({"process", in, out, "--add", "10", "--rotate", "90", "--flip", "v"});
  ASSERT_EQ(result.status, 0) << result.err;
  FITSImage* fits = nullptr;
  EXPECT_EQ(ReadPlane(out, 0, &fits), (Rows{{10, 14, 18}, {11, 15, 19}, {12, 16, 20}, {13, 17, 21}}));
  ASSERT_NE(fits, nullptr);
  EXPECT_EQ(fits->bitpix, 16);
  EXPECT_EQ(fits->bzero, 32768.0);
  EXPECT_EQ(fits->bscale, 1.0);
  FreeFITSImage(fits);
  EXPECT_EQ(ReadAll(in), before) << "the input is only read";
}

TEST(CliProcess, EachOperationAsTheProgramsCommand) {
  const std::string in = MakeFile("ramp.fit", -32, 2, 4, 3, 1, 0.0, Ramp);
  const std::string other = MakeFile("other.fit", -32, 2, 2, 2, 1, 0.0, [](int, int, int) { return 2.0f; });
  struct Case {
    std::vector<std::string> operations;
    Rows expected;
  } cases[] = {
      {{"--divide", "0"}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {{"--multiply-image", other}, {{0, 2, 2, 3}, {8, 10, 6, 7}, {8, 9, 10, 11}}},
      {{"--trim", "1,0,1,-1"}, {{5, 6, 7}, {9, 10, 11}, {0, 0, 0}}},
      {{"--shift", "1,0,wrap"}, {{3, 0, 1, 2}, {7, 4, 5, 6}, {11, 8, 9, 10}}},
      {{"--shift", "-1.5,1"}, {{0, 0, 0, 0}, {1, 2, 3, 0}, {5, 6, 7, 0}}},
      {{"--scale", "0.5,0.5"}, {{0, 2}}},
      {{"--convolve", "soft-sharpen"}, {{0, 1, 2, 3}, {4, 10, 12, 7}, {8, 9, 10, 11}}},
      {{"--clip", "9,100,2,-1"}, {{-1, -1, 2, 3}, {4, 5, 6, 7}, {8, 9, 100, 100}}},
      {{"--invert"}, {{11, 10, 9, 8}, {7, 6, 5, 4}, {3, 2, 1, 0}}},
      {{"--rotate", "180", "--rotate", "-180"}, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"process", in, (Scratch() / "out.fit").string()};
    arguments.insert(arguments.end(), c.operations.begin(), c.operations.end());
    Result result = RunCli(arguments);
    EXPECT_EQ(result.status, 0) << c.operations[0] << ": " << result.err;
    EXPECT_EQ(ReadPlane((Scratch() / "out.fit").string(), 0), c.expected) << c.operations[0];
  }
}

TEST(CliProcess, SeparateAndCombineRoundTrip) {
  const std::string rgb = MakeFile("rgb.fit", -32, 3, 3, 2, 3, 0.0,
                                   [](int p, int r, int c) { return p * 100.0f + r * 10.0f + c + 0.5f; });
  std::vector<std::string> planes;
  for (const char* name : {"r.fit", "g.fit", "b.fit"}) planes.push_back((Scratch() / name).string());
  Result separated = RunCli({"separate", rgb, planes[0], planes[1], planes[2]});
  ASSERT_EQ(separated.status, 0) << separated.err;
  EXPECT_EQ(ReadPlane(planes[1], 0), (Rows{{100.5f, 101.5f, 102.5f}, {110.5f, 111.5f, 112.5f}}));
  const std::string combined = (Scratch() / "rgb-again.fit").string();
  Result result = RunCli({"combine", planes[0], planes[1], planes[2], combined});
  ASSERT_EQ(result.status, 0) << result.err;
  for (int p = 0; p < 3; ++p) EXPECT_EQ(ReadPlane(combined, p), ReadPlane(rgb, p)) << p;
  Result balanced = RunCli({"process", rgb, combined, "--balance", "1,1.5,0"});
  ASSERT_EQ(balanced.status, 0) << balanced.err;
  EXPECT_EQ(ReadPlane(combined, 1)[0][0], 150.75f);
  EXPECT_EQ(ReadPlane(combined, 2)[0][0], 0.0f);

  const std::string wide = MakeFile("wide.fit", -32, 2, 4, 2, 1, 0.0, Ramp);
  Result mismatched = RunCli({"combine", planes[0], planes[1], wide, combined});
  EXPECT_EQ(mismatched.status, 1);
  EXPECT_EQ(mismatched.err, "Can't make RGB combination out of different-sized images!\n");
  Result notColour = RunCli({"separate", wide, planes[0], planes[1], planes[2]});
  EXPECT_EQ(notColour.status, 1);
}

TEST(CliProcess, InvertMirrorsTheFiniteRangeAndLeavesInfinitiesAndNaN) {
  const std::string in = MakeFile("in.fit", -32, 2, 4, 3, 1, 0.0, [](int, int r, int c) {
    return r == 1 && c == 1 ? INFINITY : r == 2 && c == 3 ? NAN : r == 0 && c == 2 ? -INFINITY : Ramp(0, r, c);
  });
  const std::string out = (Scratch() / "out.fit").string();
  const Result result = RunCli({"process", in, out, "--invert"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The finite samples run from 0 to 10, so v becomes 10 - v.
  const Rows inverted = ReadPlane(out, 0);
  ASSERT_EQ(inverted.size(), 3u);
  EXPECT_EQ(inverted[0], (std::vector<float>{10, 9, -INFINITY, 7}));
  EXPECT_EQ(inverted[1], (std::vector<float>{6, INFINITY, 4, 3}));
  EXPECT_EQ(inverted[2][0], 2.0f);
  EXPECT_TRUE(std::isnan(inverted[2][3]));
}

// Memory that runs out has a status of its own (5), not that of bad arguments.
// The address sanitizer's allocator is told to return nothing once the process
// holds more than 64 MB, so that the 12000 x 12000 result (576 MB) can't be made.
TEST(CliProcess, RunningOutOfMemoryGivesItsOwnStatus) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLET_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QUILLET_TEST_ASAN)
  const std::string in = MakeFile("big.fit", -32, 2, 1000, 1000, 1, 0.0, Ramp);
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string saved = options ? options : "";
  setenv("ASAN_OPTIONS", (saved + ":allocator_may_return_null=1:soft_rss_limit_mb=64").c_str(), 1);
  const Result result = RunCli({"process", in, (Scratch() / "out.fit").string(), "--scale", "12,12"});
  if (options)
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
  else
    unsetenv("ASAN_OPTIONS");
  EXPECT_EQ(result.status, 5) << result.err;
  // The sanitizer says first that its limit was reached.
  EXPECT_NE(result.err.find("quillet-cli: out of memory\n"), std::string::npos) << result.err;
  EXPECT_NE(RunCli({"--help"}).out.find("5 out of memory"), std::string::npos);
#else
  GTEST_SKIP() << "needs the address sanitizer's allocator to make memory run out";
#endif
}

// Flip, trim, shift, scale and rotate, align and mosaic keep every star's R.A.
// and Dec. (astropy's all_pix2world before and after, TAN, TAN-SIP, SIN and
// CROTA2 headers); a wrapping shift removes the coordinates with a note.
TEST(CliProcess, GeometricStepsKeepTheSkyCoordinatesTrue) {
  RunOracleScript("wcs_oracle.py", Quoted(QUILLET_CLI) + " " + Quoted(Scratch().string()));
}

TEST(CliProcess, BadOptionsUnreadableInputsAndUnwritableOutputs) {
  const std::string in = MakeFile("in.fit", -32, 2, 4, 3, 1, 0.0, Ramp);
  const std::string before = ReadAll(in);
  const std::string out = (Scratch() / "out.fit").string();
  const std::string missing = (Scratch() / "missing.fit").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;  // "" when only the status matters
  } cases[] = {
      {{"process", in, out, "--add", "abc"}, 1, ""},
      // Beyond the float range: 0 or infinity as a float, so refused as well.
      {{"process", in, out, "--divide", "1e-50"}, 1, ""},
      {{"process", in, out, "--add", "1e39"}, 1, ""},
      {{"process", in, out, "--multiply", "-1e39"}, 1, ""},
      {{"process", in, out, "--add"}, 1, ""},
      {{"process", in, out, "--trim", "1,2,3"}, 1, ""},
      {{"process", in, out, "--shift", "1,2,around"}, 1, ""},
      {{"process", in, out, "--convolve", "blur"}, 1, ""},
      {{"process", in, out, "--format", "png"}, 1, ""},
      {{"process", in, out, "--sharpen"}, 1, ""},
      {{"process", in, out, "--trim", "-40000,0,0,0"},
       1,
       "quillet-cli: can't make an image of 40004 x 3 pixels: each side must be 1 to 32767 pixels\n"},
      {{"process", missing, out, "--invert"}, 2, Message302("missing.fit")},
      {{"process", in, out, "--add-image", missing}, 2, Message302("missing.fit")},
      {{"process", in, "/dev/full", "--invert"}, 3, "Quillet can't write the file \"full\"!  The disk may be full.\n"},
  };
  for (const Case& c : cases) {
    Result result = RunCli(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[3];
    if (c.status == 1 && c.err.empty()) EXPECT_NE(result.err.find("usage: quillet-cli process"), std::string::npos);
    if (!c.err.empty()) EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(ReadAll(in), before);
  Result tiff = RunCli({"process", in, (Scratch() / "out.tif").string(), "--format", "tiff16", "--scale", "2,2"});
  EXPECT_EQ(tiff.status, 0) << tiff.err;
  EXPECT_TRUE(fs::exists(Scratch() / "out.tif"));
}

}  // namespace
}  // namespace quillet
