// quillet-cli render: the PNG it writes, decoded by PIL, holds the picture an
// image window shows; bad arguments give the usage message and status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "image/fits_file.h"
#include "image/fits_image.h"

namespace quillet {
namespace {

namespace fs = std::filesystem;

const fs::path kRenderScratch = fs::path(QUILLET_BINARY_DIR) / "tests" / "cli" / "render";

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a shell command; its exit status and standard output.  The output goes to
// a file named after the running test, so tests run in parallel don't share it.
int Run(const std::string& command, std::string* out) {
  std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string file = (kRenderScratch / (name + ".out")).string();
  int raw = std::system((command + " >" + Quote(file) + " 2>/dev/null").c_str());
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  if (out) *out = text.str();
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int Render(const std::vector<std::string>& arguments) {
  std::string command = Quote(QUILLET_CLI) + " render";
  for (const std::string& argument : arguments) command += " " + Quote(argument);
  return Run(command, nullptr);
}

std::string WriteFits(const std::string& name, int columns, int rows, int planes, const std::vector<float>& samples) {
  fs::create_directories(kRenderScratch);
  std::string path = (kRenderScratch / name).string();
  FITSImage* image = CreateFITSImage(-32, planes > 1 ? 3 : 2, columns, rows, planes, 0.0, 1.0);
  std::size_t i = 0;
  for (int p = 0; p < planes; ++p)
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < columns; ++c) image->data[p][r][c] = samples[i++];
  std::FILE* stream = std::fopen(path.c_str(), "wb");
  EXPECT_TRUE(WriteFITSFile(stream, image));
  std::fclose(stream);
  FreeFITSImage(image);
  return path;
}

// PIL's reading of a PNG: "MODE WIDTHxHEIGHT", then for indexed files the indices
// in file order, then every pixel's red, green and blue.
std::string DecodeWithPIL(const std::string& path) {
  std::string script =
      "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
      "print(im.mode, '%dx%d' % im.size)\n"
      "if im.mode == 'P': print(*im.getdata())\n"
      "print(*[v for p in im.convert('RGB').getdata() for v in p])\n";
  std::string out;
  EXPECT_EQ(Run("/usr/bin/python3 -c " + Quote(script) + " " + Quote(path), &out), 0);
  return out;
}

TEST(CliRender, IndexedPictureWithAutomaticOrManualRangeAndAColourTable) {
  // 0, 10, ..., 110 over 3 rows of 4: the automatic range is 0 .. 110 (the 98 %
  // level is the sample of rank 11, found to within a thousandth of the range
  // below it, which shows it at 255 all the same).
  std::vector<float> samples;
  for (int i = 0; i < 12; ++i) samples.push_back(10.0f * i);
  std::string in = WriteFits("ramp.fit", 4, 3, 1, samples);
  std::string out = (kRenderScratch / "ramp.png").string();

  ASSERT_EQ(Render({in, out}), 0);
  EXPECT_EQ(DecodeWithPIL(out),
            "P 4x3\n0 23 46 69 92 115 139 162 185 208 231 255\n"
            "0 0 0 23 23 23 46 46 46 69 69 69 92 92 92 115 115 115 139 139 139 162 162 162 "
            "185 185 185 208 208 208 231 231 231 255 255 255\n");

  // Manual 0..110 through Flame: index 69 is (20, 0, 232).
  ASSERT_EQ(Render({in, out, "--table", "3", "--min", "0", "--max", "110"}), 0);
  std::string decoded = DecodeWithPIL(out);
  EXPECT_NE(decoded.find("\n0 23 46 69 92 "), std::string::npos) << decoded;
  EXPECT_NE(decoded.find(" 20 0 232 "), std::string::npos) << decoded;
}

TEST(CliRender, RgbPictureThroughAColourFrame) {
  // One pixel (200, 50, 80) and one (0, 0, 0); red only with -100 .. 155 shows the
  // hidden planes at 100.
  std::string in = WriteFits("rgb.fit", 2, 1, 3, {200, 0, 50, 0, 80, 0});
  std::string out = (kRenderScratch / "rgb.png").string();
  ASSERT_EQ(Render({in, out, "--frame", "2", "--min", "-100", "--max", "155"}), 0);
  EXPECT_EQ(DecodeWithPIL(out), "RGB 2x1\n255 100 100 100 100 100\n");
}

TEST(CliRender, BadArgumentsAndUnreadableInput) {
  std::string in = WriteFits("one.fit", 1, 1, 1, {5});
  std::string out = (kRenderScratch / "bad.png").string();
  const std::vector<std::vector<std::string>> usage = {
      {in},
      {in, out, "--table", "11"},
      {in, out, "--frame", "0"},
      {in, out, "--min", "3"},
      {in, out, "--max", "x", "--min", "1"},
      {in, out, "--zoom", "2"},
  };
  for (const auto& arguments : usage) EXPECT_EQ(Render(arguments), 1) << arguments.back();
  EXPECT_EQ(Render({(kRenderScratch / "missing.fit").string(), out}), 2);
  EXPECT_EQ(Render({in, (kRenderScratch / "no-such-folder" / "x.png").string()}), 3);
}

}  // namespace
}  // namespace quillet
