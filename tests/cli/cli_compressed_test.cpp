// quillet-cli convert --format fits-rice|fits-gzip writes tile-compressed FITS
// files (.fz) that fitsverify accepts and astropy reads back: integer images
// exactly, floating point exactly with GZIP_2 and within the quantization with
// Rice; and the program reads them back itself.
#include <cmath>
#include <cstring>

#include "run_command.h"
#include "cli_test_support.h"
#include "image/fits_file.h"
#include "image/image.h"

namespace quillet {
namespace {

using quillet::testing::CommandOutput;

// The largest difference astropy sees between the compressed file's image and
// the plain file's, and the compression named in the file.
std::string AstropyDifference(const std::string& plain, const std::string& packed) {
  const std::string script =
      "import sys, numpy as np; from astropy.io import fits\n"
      "a = fits.getdata(sys.argv[1]).astype(np.float64); u = fits.open(sys.argv[2])\n"
      "b = u[1].data.astype(np.float64)\n"
      "print(len(u), u[1].header.get('ZCMPTYPE', fits.open(sys.argv[2], disable_image_compression=True)[1].header['ZCMPTYPE']),"
      " float(np.nanmax(np.abs(a - b))))\n";
  return CommandOutput("/usr/bin/python3 -c " + Quoted(script) + " " + Quoted(plain) + " " + Quoted(packed));
}

TEST(CliCompressed, ConvertWritesRiceAndGzipFilesThatOthersRead) {
  const std::string integers = MakeFile("integers.fit", 16, 2, 64, 48, 1, 32768.0,
                                        [](int, int r, int c) { return static_cast<float>((r * 977 + c * 131) % 60000); });
  const std::string floats = MakeFile("floats.fit", -32, 2, 64, 48, 1, 0.0, [](int, int r, int c) {
    return static_cast<float>(100.0 + 10.0 * std::sin(r * 0.3) * std::cos(c * 0.2) + ((r * 31 + c * 17) % 13) * 0.37);
  });
  struct Case {
    std::string input, format, expected;
  } cases[] = {
      {integers, "fits-rice", "2 RICE_1 0.0\n"},
      {integers, "fits-gzip", "2 GZIP_2 0.0\n"},
      {floats, "fits-gzip", "2 GZIP_2 0.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + c.format);
    const std::string packed = (Scratch() / (fs::path(c.input).stem().string() + "-" + c.format + ".fz")).string();
    Result result = RunCli({"convert", c.input, packed, "--format", c.format});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(AstropyDifference(c.input, packed), c.expected);
    EXPECT_NE(CommandOutput("fitsverify " + Quoted(packed)).find("0 warning(s) and 0 error(s)"), std::string::npos);
  }
  // Rice quantizes floating point as fpack does: close, not exact.
  const std::string rice = (Scratch() / "floats-rice.fz").string();
  ASSERT_EQ(RunCli({"convert", floats, rice, "--format", "fits-rice"}).status, 0);
  std::istringstream fields(AstropyDifference(floats, rice));
  int units = 0;
  std::string compression;
  double difference = -1.0;
  ASSERT_TRUE(fields >> units >> compression >> difference);
  EXPECT_EQ(compression, "RICE_1");
  EXPECT_GT(difference, 0.0);
  EXPECT_LT(difference, 0.5);
  EXPECT_NE(CommandOutput("fitsverify " + Quoted(rice)).find("0 warning(s) and 0 error(s)"), std::string::npos);
  // And the program opens its own compressed files to the samples it wrote.
  Image* original = OpenFITSImage(integers.c_str());
  Image* reread = OpenFITSImage((Scratch() / "integers-fits-rice.fz").c_str());
  ASSERT_NE(original, nullptr);
  ASSERT_NE(reread, nullptr);
  for (int16_t r = 0; r < 48; ++r)
    ASSERT_EQ(std::memcmp(GetImageRow(original, 0, r), GetImageRow(reread, 0, r), 64 * sizeof(float)), 0);
  DestroyImage(original);
  DestroyImage(reread);
}

}  // namespace
}  // namespace quillet
