// Writing integer types never changes a sample behind the user's back: a file
// read and written again is the same file, and samples that no longer fit the
// type are found before writing, then written as floats or clamped on request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "fits_test_support.h"
#include "image/fits_file.h"
#include "image/fits_type_fit.h"

namespace quillet {
namespace {

using testing::ReadStream;
using testing::Records;
using testing::Filled;
using testing::WriteStream;

FITSImage* ReadBytes(const std::string& bytes) {
  std::FILE* stream = ReadStream(bytes);
  FITSImage* image = ReadFITSFile(stream);
  std::fclose(stream);
  return image;
}

std::string WriteBytes(const FITSImage* image) {
  WriteStream out;
  EXPECT_TRUE(WriteFITSFile(out.stream, image));
  return out.Close();
}

std::string RealText(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17G", value);
  return text;
}

// A card with the value right-justified in columns 11-30.
std::string ValueCard(const std::string& keyword, const std::string& value) {
  std::string card = keyword;
  card.resize(8, ' ');
  return card + "= " + std::string(value.size() < 20 ? 20 - value.size() : 0, ' ') + value;
}

// A file of `count` random file values drawn from [low, high], with the given scaling.
std::string RandomFile(int bitpix, double bzero, double bscale, int64_t low, int64_t high, int count, uint32_t seed) {
  std::vector<std::string> cards = {"SIMPLE  =                    T", ValueCard("BITPIX", std::to_string(bitpix)),
                                    "NAXIS   =                    2", ValueCard("NAXIS1", std::to_string(count)),
                                    "NAXIS2  =                    1"};
  if (bzero != 0.0) cards.push_back(ValueCard("BZERO", RealText(bzero)));
  if (bscale != 1.0) cards.push_back(ValueCard("BSCALE", RealText(bscale)));
  cards.push_back("END");
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int64_t> draw(low, high);
  const int width = std::abs(bitpix) / 8;
  std::string data;
  for (int i = 0; i < count; ++i) {
    const uint64_t value = static_cast<uint64_t>(i < 2 ? (i == 0 ? low : high) : draw(random));
    for (int k = width - 1; k >= 0; --k) data += static_cast<char>(value >> (8 * k));
  }
  return Records(cards) + Filled(data);
}

TEST(FITSTypeFit, ReadWriteReadIsTheSameFileForEveryTypeAndScaling) {
  struct Case {
    const char* what;
    int bitpix;
    double bzero, bscale;
    int64_t low, high;
    bool sameBytes;  // false where floats can't hold every file value apart
  } cases[] = {
      {"8", 8, 0, 1, 0, 255, true},
      {"8 signed", 8, -128, 1, 0, 255, true},
      {"8 scaled", 8, -100, 2, 0, 255, true},
      {"16", 16, 0, 1, INT16_MIN, INT16_MAX, true},
      {"16 unsigned", 16, 32768, 1, INT16_MIN, INT16_MAX, true},
      {"16 scaled", 16, 1500, 0.045776367187500003, INT16_MIN, INT16_MAX, true},
      {"16 scaled by a third", 16, -7.25, 1.0 / 3.0, INT16_MIN, INT16_MAX, true},
      {"32 within float's integers", 32, 0, 1, -(1 << 24), 1 << 24, true},
      {"32 unsigned within float's integers", 32, 2147483648.0, 1, INT32_MIN, INT32_MIN + (1 << 24), true},
      {"32 scaled", 32, 5, 1e-3, -(1 << 20), 1 << 20, true},
      {"32 full range", 32, 0, 1, INT32_MIN, INT32_MAX, false},
      {"32 scaled full range", 32, 5, 1e-3, INT32_MIN, INT32_MAX, false},
      {"64 within float's integers", 64, 0, 1, -(1 << 24), 1 << 24, true},
      {"64 full range", 64, 0, 1, INT64_MIN, INT64_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const std::string file = RandomFile(c.bitpix, c.bzero, c.bscale, c.low, c.high, 2000, seed);
      FITSImage* first = ReadBytes(file);
      ASSERT_NE(first, nullptr);
      EXPECT_TRUE(CheckFITSTypeFit(first).fits) << "a file just read fits its own type";
      const std::string written = WriteBytes(first);
      if (c.sameBytes) EXPECT_EQ(written, file);
      FITSImage* second = ReadBytes(written);
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(std::memcmp(first->data[0][0], second->data[0][0], sizeof(float) * 2000), 0);
      FreeFITSImage(first);
      FreeFITSImage(second);
    }
  }
}

TEST(FITSTypeFit, SamplesThatTheTypeCantHoldAreFound) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    int bitpix;
    double bzero, bscale;
    float sample;
    bool fits;
  } cases[] = {
      {"dark-subtracted -1 with BZERO 32768", 16, 32768, 1, -1.0f, false},
      {"200 + 100 as a byte", 8, 0, 1, 300.0f, false},
      {"2e9 x 2 as a long", 32, 0, 1, 4e9f, false},
      {"a smoothed fraction", 16, 32768, 1, 5.11f, false},
      {"a whole number", 16, 32768, 1, 5.0f, true},
      {"a step of the scale", 16, 1500, 0.5, 1500.5f, true},
      {"between steps of the scale", 16, 1500, 0.5, 1500.25f, false},
      {"beyond 64 bits", 64, 0, 1, 1e19f, false},
      {"NaN gets a BLANK", 16, 0, 1, nan, true},
      {"floats hold anything", -32, 0, 1, 1e-40f, true},
      {"scaled floats too", -32, 3, 7, 0.1f, true},
  };
  for (const Case& c : cases) {
    FITSImage* image = CreateFITSImage(c.bitpix, 2, 2, 1, 1, c.bzero, c.bscale);
    ASSERT_NE(image, nullptr);
    image->data[0][0][0] = c.sample;
    image->data[0][0][1] = static_cast<float>(c.bzero);
    EXPECT_EQ(CheckFITSTypeFit(image).fits, c.fits) << c.what;
    FreeFITSImage(image);
  }
}

TEST(FITSTypeFit, AChosenBlankAvoidsValuesInUseAndReadsBackAsNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FITSImage* image = CreateFITSImage(8, 2, 3, 1, 1, 0.0, 1.0);
  ASSERT_NE(image, nullptr);
  image->data[0][0][0] = nan;
  image->data[0][0][1] = 0.0f;  // the lowest byte is a real value: BLANK must be 255
  image->data[0][0][2] = 17.0f;
  FITSTypeFit fit = CheckFITSTypeFit(image);
  ASSERT_TRUE(fit.fits);
  ASSERT_TRUE(fit.needsBlank);
  EXPECT_EQ(fit.blank, 255);
  ASSERT_TRUE(AddChosenBlank(image, fit));
  FITSImage* back = ReadBytes(WriteBytes(image));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(std::isnan(back->data[0][0][0]));
  EXPECT_EQ(back->data[0][0][1], 0.0f);
  EXPECT_EQ(back->data[0][0][2], 17.0f);
  FreeFITSImage(back);
  // With both extremes in use there is no BLANK to choose.
  image->data[0][0][2] = 255.0f;
  image->hasBlank = 0;
  EXPECT_FALSE(CheckFITSTypeFit(image).fits);
  FreeFITSImage(image);
}

TEST(FITSTypeFit, WritingProgramsGetFloatsOrTheTypeTheyAskFor) {
  FITSImage* image = CreateFITSImage(16, 2, 3, 1, 1, 32768.0, 1.0);
  ASSERT_NE(image, nullptr);
  image->data[0][0][0] = -1.0f;
  image->data[0][0][1] = 70000.4f;
  image->data[0][0][2] = 12.6f;
  FITSImage* asked = ResizeFITSImage(image, 3, 1, 1, true);
  ASSERT_NE(asked, nullptr);

  bool changed = false;
  ASSERT_TRUE(FitFITSTypeForWriting(image, 0, &changed));
  EXPECT_TRUE(changed);
  FITSImage* floats = ReadBytes(WriteBytes(image));
  ASSERT_NE(floats, nullptr);
  EXPECT_EQ(floats->bitpix, -32);
  EXPECT_EQ(floats->bzero, 0.0);
  int32_t index = 0;
  EXPECT_FALSE(FindFITSCard(floats->header, "BZERO   ", &index));
  EXPECT_EQ(floats->data[0][0][0], -1.0f);
  EXPECT_EQ(floats->data[0][0][1], 70000.4f);
  FreeFITSImage(floats);

  ASSERT_TRUE(FitFITSTypeForWriting(asked, 16, &changed));
  EXPECT_FALSE(changed);
  FITSImage* clamped = ReadBytes(WriteBytes(asked));
  ASSERT_NE(clamped, nullptr);
  EXPECT_EQ(clamped->bitpix, 16);
  EXPECT_EQ(clamped->bzero, 32768.0);
  EXPECT_EQ(clamped->data[0][0][0], 0.0f);
  EXPECT_EQ(clamped->data[0][0][1], 65535.0f);
  EXPECT_EQ(clamped->data[0][0][2], 13.0f);
  // The clamped samples are what the file holds.
  EXPECT_EQ(asked->data[0][0][1], 65535.0f);
  FreeFITSImage(clamped);
  FreeFITSImage(asked);
  FreeFITSImage(image);
}

}  // namespace
}  // namespace quillet
