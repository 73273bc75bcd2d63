// quillet-cli convert as a user runs it: formats by name, display options, and the
// exit statuses and messages of unreadable inputs, unwritable outputs and bad
// arguments.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "formats/document_formats.h"
#include "formats_test_support.h"

namespace quillet {
namespace {

using test::FixturePath;
using test::ScratchPath;

// The exit status of one command run, with everything it wrote to standard error.
struct CliRun {
  int status;
  std::string errors;
};

CliRun Convert(const std::string& arguments) {
  std::string errors = ScratchPath("stderr.txt");
  // The arguments go into the shell line as they are, so callers wrap each path in single quotes;
  // standard error is sent to a scratch file that is read back and then removed.
  std::string command = std::string(QUILLET_BINARY_DIR) + "/src/cli/quillet-cli convert " + arguments + " 2>'" +
                        errors + "'";
  int raw = std::system(command.c_str());
  std::ifstream stream(errors);
  std::stringstream text;
  text << stream.rdbuf();
  std::remove(errors.c_str());
  // A command that did not exit normally, for example one ended by a signal, reports -1 so it
  // cannot match any expected status.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

struct ConvertCase {
  const char* input;
  const char* options;
  FileFormat written;
};

// Each input with its options and the format DetectFileFormat must find in the output; "tiff" and
// "tiff16" both give FMT_TIFF.
constexpr ConvertCase kConversions[] = {
    {"unsigned16.tif", "--format fits", FMT_FITS},
    {"unsigned16.tif", "--format tiff16", FMT_TIFF},
    {"unsigned16.tif", "--format gif --table 2", FMT_GIF},
    {"rgb.tif", "--format jpeg --frame 2", FMT_JPEG},
    {"rgb.tif", "--format tiff", FMT_TIFF},
    {"bits8.bmp", "--format bmp", FMT_BMP},
};

TEST(ConvertCommand, WritesEachFormat) {
  for (const ConvertCase& c : kConversions) {
    std::string output = ScratchPath("converted");
    CliRun run = Convert("'" + FixturePath(c.input) + "' '" + output + "' " + c.options);
    EXPECT_EQ(run.status, 0) << c.options << ": " << run.errors;
    // The output name "converted" has no extension, so this checks the format by the file's
    // content.
    EXPECT_EQ(DetectFileFormat(output.c_str()), c.written) << c.options;
    std::remove(output.c_str());
  }
}

// Samples survive FITS and 16-bit TIFF untouched.
TEST(ConvertCommand, SampleFormatsKeepTheSamples) {
  Image* source = OpenImageFile(FixturePath("unsigned16.tif").c_str());
  ASSERT_NE(source, nullptr);
  for (const char* format : {"fits", "tiff16"}) {
    std::string output = ScratchPath(std::string("samples.") + format);
    ASSERT_EQ(Convert("'" + FixturePath("unsigned16.tif") + "' '" + output + "' --format " + format).status, 0);
    Image* copy = OpenImageFile(output.c_str());
    ASSERT_NE(copy, nullptr) << format;
    // Only plane 0 is compared, sample by sample, against the source.
    for (int16_t r = 0; r < GetImageHeight(source); ++r)
      for (int16_t c = 0; c < GetImageWidth(source); ++c)
        ASSERT_EQ(GetImageSample(copy, 0, r, c), GetImageSample(source, 0, r, c)) << format;
    DestroyImage(copy);
    std::remove(output.c_str());
  }
  DestroyImage(source);
}

// With --min and --max the picture is scaled by that range, not the automatic one.
TEST(ConvertCommand, ManualRangeScalesThePicture) {
  Image* source = OpenImageFile(FixturePath("unsigned16.tif").c_str());
  ASSERT_NE(source, nullptr);
  std::string output = ScratchPath("manual.bmp");
  ASSERT_EQ(Convert("'" + FixturePath("unsigned16.tif") + "' '" + output + "' --format bmp --min 0 --max 65535").status, 0);
  Image* shown = OpenImageFile(output.c_str());
  ASSERT_NE(shown, nullptr);
  for (int16_t r = 0; r < GetImageHeight(source); ++r)
    for (int16_t c = 0; c < GetImageWidth(source); ++c) {
      // Expected level, truncated rather than rounded: 65535 gives 255, while 32768 gives 32768 ×
      // 255 / 65535 ≈ 127.50, which becomes 127.
      float level = std::trunc(GetImageSample(source, 0, r, c) * 255.0f / 65535.0f);
      ASSERT_EQ(GetImageSample(shown, 0, r, c), level) << r << "," << c;
    }
  DestroyImage(shown);
  DestroyImage(source);
  std::remove(output.c_str());
}

TEST(ConvertCommand, FailuresHaveTheirStatusAndMessage) {
  std::string output = ScratchPath("failed");
  CliRun rgbAsGIF = Convert("'" + FixturePath("rgb.tif") + "' '" + output + "' --format gif");
  // An RGB picture can't be written as GIF, so the write fails with status 3.
  EXPECT_EQ(rgbAsGIF.status, 3);
  // The message names only the last path component of the output.
  EXPECT_NE(rgbAsGIF.errors.find("can't write the file \"" + output.substr(output.rfind('/') + 1)),
            std::string::npos)
      << rgbAsGIF.errors;
  CliRun unreadable = Convert("'" + std::string(QUILLET_SOURCE_DIR) + "/CMakeLists.txt' '" + output + "' --format fits");
  // A text file is not an image, so the read fails with status 2.
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_NE(unreadable.errors.find("can't read the file \"CMakeLists.txt\""), std::string::npos) << unreadable.errors;
  CliRun unwritable = Convert("'" + FixturePath("rgb.tif") + "' /nonexistent/folder/out.bmp --format bmp");
  // An output folder that can't be opened also gives status 3, but with "can't open" in place of
  // "can't write".
  EXPECT_EQ(unwritable.status, 3);
  EXPECT_NE(unwritable.errors.find("can't open the file \"out.bmp\""), std::string::npos) << unwritable.errors;
  // Each string is a set of options the command refuses, among them a lone --min, a --max that is
  // not a number and no options at all; every one must end with status 1, apart from read (2) and
  // write (3) failures.
  for (const char* bad : {"--format png", "--format gif --table 11", "--format gif --frame 0",
                          "--format gif --min 3", "--format gif --max x --min 1", "", "--format gif --size 3"}) {
    EXPECT_EQ(Convert("'" + FixturePath("rgb.tif") + "' '" + output + "' " + bad).status, 1) << bad;
  }
  // Removes the output in case any of the runs above created it.
  std::remove(output.c_str());
}

}  // namespace
}  // namespace quillet
