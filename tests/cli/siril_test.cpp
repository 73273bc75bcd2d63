// Files the program writes open where users take them next: Siril (siril-cli,
// Debian's free stacking program) loads every kind of file quillet-cli writes
// (an exposure, a processed frame, a stack, an RGB combination) with the right
// size, layer count and mean; and the program opens what Siril saves, in its
// 32-bit float and 16-bit forms, to the size and mean astropy reads there.
#include <cmath>
#include <regex>

#include "run_command.h"
#include "cli_test_support.h"
#include "image/fits_file.h"
#include "image/image.h"

namespace quillet {
namespace {

using quillet::testing::RunCommand;

const fs::path kDemoImage = fs::path(QUILLET_BINARY_DIR) / "DemoImage.fit";

// Runs a Siril script in the scratch folder, with a configuration of its own.
std::string RunSiril(const std::vector<std::string>& lines) {
  std::ofstream script(Scratch() / "script.ssf");
  script << "requires 1.0.0\n";
  for (const std::string& line : lines) script << line << "\n";
  script.close();
  std::string output;
  const std::string home = (Scratch() / "siril-home").string();
  fs::create_directories(home);
  RunCommand("cd " + Quoted(Scratch().string()) + " && HOME=" + Quoted(home) + " XDG_CONFIG_HOME=" + Quoted(home) +
          " timeout 120 siril-cli -d " + Quoted(Scratch().string()) + " -s script.ssf",
      &output);
  return output;
}

// What Siril said about one loaded file.
struct SirilView {
  int layers = 0, columns = 0, rows = 0;
  std::vector<double> means;  // one per layer
};

std::vector<SirilView> ParseSiril(const std::string& output) {
  static const std::regex reading(R"(Reading FITS: file [^,]+, (\d+) layer\(s\), (\d+)x(\d+) pixels)");
  static const std::regex mean(R"((?:B&W|Red|Green|Blue) layer: Mean: (-?[0-9.]+))");
  std::vector<SirilView> views;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch found;
    if (std::regex_search(line, found, reading))
      views.push_back({std::stoi(found[1]), std::stoi(found[2]), std::stoi(found[3]), {}});
    else if (std::regex_search(line, found, mean) && !views.empty())
      views.back().means.push_back(std::stod(found[1]));
  }
  return views;
}

double PlaneMean(const Image* image, int16_t plane) {
  double sum = 0.0;
  for (int16_t r = 0; r < GetImageHeight(image); ++r)
    for (int16_t c = 0; c < GetImageWidth(image); ++c) sum += GetImageSample(image, plane, r, c);
  return sum / (static_cast<double>(GetImageWidth(image)) * GetImageHeight(image));
}

TEST(Siril, OpensEveryKindOfFileTheProgramWrites) {
  fs::create_directories(Scratch());
  fs::copy_file(kDemoImage, Scratch() / "DemoImage.fit", fs::copy_options::overwrite_existing);
  std::string output;
  ASSERT_EQ(RunCommand("cd " + Quoted(Scratch().string()) + " && " + Quoted(QUILLET_CLI) +
                    " capture --camera demo --length 0.2 --count 2 'exposure_%d.fit' </dev/null",
                &output),
            0)
      << output;
  const std::string e1 = (Scratch() / "exposure_1.fit").string(), e2 = (Scratch() / "exposure_2.fit").string();
  const std::string processed = (Scratch() / "processed.fit").string();
  const std::string stacked = (Scratch() / "stacked.fit").string();
  const std::string rgb = (Scratch() / "rgb.fit").string();
  ASSERT_EQ(RunCli({"process", e1, processed, "--add", "12.5", "--convolve", "soft-smooth"}).status, 0);
  ASSERT_EQ(RunCli({"stack", "--method", "mean", stacked, e1, e2}).status, 0);
  ASSERT_EQ(RunCli({"combine", e1, processed, e2, rgb}).status, 0);

  const std::vector<std::string> files = {e1, processed, stacked, rgb};
  std::vector<std::string> script;
  for (const std::string& file : files) {
    script.push_back("load " + fs::path(file).filename().string());
    script.push_back("stat");
  }
  const std::string said = RunSiril(script);
  const std::vector<SirilView> views = ParseSiril(said);
  ASSERT_EQ(views.size(), files.size()) << said;
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    Image* image = OpenFITSImage(files[i].c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(views[i].layers, GetImagePlaneCount(image)) << said;
    EXPECT_EQ(views[i].columns, GetImageWidth(image));
    EXPECT_EQ(views[i].rows, GetImageHeight(image));
    ASSERT_EQ(views[i].means.size(), static_cast<std::size_t>(GetImagePlaneCount(image))) << said;
    for (int16_t p = 0; p < GetImagePlaneCount(image); ++p) {
      const double ours = PlaneMean(image, p);
      // Siril prints one decimal.
      EXPECT_NEAR(views[i].means[p], ours, 0.051 + 1e-4 * std::fabs(ours)) << "layer " << p;
    }
    DestroyImage(image);
  }
}

TEST(Siril, TheProgramOpensWhatSirilSaves) {
  const std::string source = MakeFile("source.fit", 16, 2, 90, 70, 1, 32768.0,
                                      [](int, int r, int c) { return static_cast<float>((r * 131 + c * 17) % 4000 + 100); });
  const std::string source_rgb = MakeFile("source_rgb.fit", -32, 3, 50, 40, 3, 0.0,
                                          [](int p, int r, int c) { return static_cast<float>(p * 100 + r + c * 0.5); });
  const std::string said = RunSiril({"load source.fit", "save siril_float", "set16bits", "load source.fit",
                                     "save siril_short", "set32bits", "load source_rgb.fit", "save siril_rgb"});
  for (const char* name : {"siril_float.fit", "siril_short.fit", "siril_rgb.fit"}) {
    SCOPED_TRACE(name);
    const fs::path path = Scratch() / name;
    ASSERT_TRUE(fs::exists(path)) << said;
    std::string expected;
    ASSERT_EQ(RunCommand("/usr/bin/python3 -c " +
                      Quoted("import sys, numpy; from astropy.io import fits; d = fits.getdata(sys.argv[1]); "
                             "d = d.reshape((-1,) + d.shape[-2:]); "
                             "print(d.shape[2], d.shape[1], d.shape[0], *[repr(float(numpy.mean(p, dtype=numpy.float64))) for p in d])") +
                      " " + Quoted(path.string()),
                  &expected),
              0)
        << expected;
    std::istringstream fields(expected);
    int columns = 0, rows = 0, planes = 0;
    ASSERT_TRUE(fields >> columns >> rows >> planes) << expected;
    Image* image = OpenFITSImage(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(GetImageWidth(image), columns);
    EXPECT_EQ(GetImageHeight(image), rows);
    ASSERT_EQ(GetImagePlaneCount(image), planes);
    for (int16_t p = 0; p < planes; ++p) {
      double mean = 0.0;
      ASSERT_TRUE(fields >> mean);
      EXPECT_NEAR(PlaneMean(image, p), mean, 1e-6 * std::fabs(mean) + 1e-9) << "plane " << p;
    }
    DestroyImage(image);
  }
}

}  // namespace
}  // namespace quillet
