// Source detection against SEP and photutils on generated fields (noise, a sky
// gradient, hot pixels, saturated stars, close pairs), and its edge cases:
// plateaus, the wing test, non-finite samples, the settings and Find Objects'
// choice of rule.
#include "analysis/source_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>

#include "analysis/object_search.h"
#include "generated_field.h"
#include "oracle_support.h"

namespace quillet {
namespace {

using namespace analysis_testing;
using namespace generated_field;

std::vector<DetectedSource> Detect(const Image* image, DetectionSettings settings = kDefaultDetectionSettings) {
  std::vector<DetectedSource> sources;
  EXPECT_EQ(DetectSources(GetImagePlane(image, 0), GetImageWidth(image), GetImageHeight(image), settings, &sources), 1);
  return sources;
}

struct Score {
  int detections;
  double precision, recall, medianOffset;
};

// The oracle's scores of the program's detections and of SEP's, DAOStarFinder's
// and IRAFStarFinder's on the same frame.
std::map<std::string, Score> ScoreAgainstPeers(const Field& field, const FieldRecipe& recipe,
                                               const std::vector<DetectedSource>& sources, const char* name,
                                               const DetectionSettings& settings) {
  const fs::path truth = WorkFolder() / (std::string(name) + "_truth.txt");
  const fs::path ours = WorkFolder() / (std::string(name) + "_ours.txt");
  WriteTruth(truth.string(), field, recipe.readNoise);
  {
    std::ofstream out(ours);
    out.precision(10);
    for (const DetectedSource& s : sources) out << s.x << ' ' << s.y << '\n';
  }
  std::map<std::string, Score> scores;
  const std::string arguments = "detect " + WritePlane(field.image, std::string(name) + ".raw") + " " + truth.string() +
                                " " + ours.string() + " " + std::to_string(settings.thresholdSigmas) + " " +
                                std::to_string(settings.minimumArea);
  for (const std::string& line : RunOracle(arguments, DetectionOracleScript())) {
    char tool[32];
    Score s;
    if (std::sscanf(line.c_str(), "%31s %d %lf %lf %lf", tool, &s.detections, &s.precision, &s.recall,
                    &s.medianOffset) == 5)
      scores[tool] = s;
    else
      ADD_FAILURE() << line;
  }
  for (const auto& [tool, s] : scores)
    std::printf("%-13s %4d detections  precision %.3f  recall %.3f  median offset (SNR >= 50) %.4f px\n",
                tool.c_str(), s.detections, s.precision, s.recall, s.medianOffset);
  return scores;
}

// At the default 5 σ at least 99 % of the detections are injected stars; at
// 3 σ noise passes too, for every finder, and the program must be at least as
// precise as SEP.  Recall is at least SEP's at the same threshold, and at least
// that of each photutils finder that is as precise as the program.
TEST(SourceDetection, FindsTheInjectedStarsAsWellAsSepAndPhotutils) {
  struct Case {
    const char* name;
    FieldRecipe recipe;
    DetectionSettings settings;
    double precision;
  } cases[] = {
      {"default", FieldRecipe{}, kDefaultDetectionSettings, 0.99},
      {"crowded", [] { FieldRecipe r; r.stars = 300; r.pairs = 15; r.seed = 7; return r; }(), kDefaultDetectionSettings,
       0.99},
      {"threshold3", [] { FieldRecipe r; r.seed = 11; r.sigmaLow = 1.0; r.sigmaHigh = 2.8; return r; }(), {3.0, 5},
       0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Field field = MakeField(c.recipe);
    const std::vector<DetectedSource> sources = Detect(field.image, c.settings);
    std::map<std::string, Score> scores = ScoreAgainstPeers(field, c.recipe, sources, c.name, c.settings);
    ASSERT_EQ(scores.size(), 4u);
    const Score& ours = scores["ours"];
    EXPECT_GE(ours.precision, c.precision);
    EXPECT_GE(ours.precision, scores["sep"].precision);
    EXPECT_GE(ours.recall, scores["sep"].recall);
    for (const char* peer : {"daofind", "irafstarfind"})
      if (scores[peer].precision >= ours.precision) EXPECT_GE(ours.recall, scores[peer].recall) << peer;
    EXPECT_LE(ours.medianOffset, 0.05);
    DestroyImage(field.image);
  }
}

// A flat sky with read noise and one star, then what the case adds.
Image* QuietFrame(int16_t columns, int16_t rows, uint64_t seed) {
  RandomNumbers random{seed};
  return MakeImage(columns, rows, [&](int, int, int) { return static_cast<float>(500.0 + 5.0 * random.Normal()); });
}

void AddStar(Image* image, double x, double y, double sigma, double amplitude, double ceiling = 1e30) {
  for (int16_t r = 0; r < GetImageHeight(image); ++r)
    for (int16_t c = 0; c < GetImageWidth(image); ++c) {
      float& v = GetImageRow(image, 0, r)[c];
      v = static_cast<float>(std::min(ceiling, v + amplitude * std::exp(-((c - x) * (c - x) + (r - y) * (r - y)) /
                                                                      (2 * sigma * sigma))));
    }
}

TEST(SourceDetection, PlateauIsOneSourceAtItsCentre) {
  Image* image = QuietFrame(80, 60, 2);
  AddStar(image, 40.0, 30.0, 2.5, 40000.0, 20000.0);  // a flat top some 5 pixels across
  const std::vector<DetectedSource> sources = Detect(image);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_NEAR(sources[0].x, 40.0, 0.05);
  EXPECT_NEAR(sources[0].y, 30.0, 0.05);
  EXPECT_EQ(sources[0].peakColumn, 38) << "the first pixel of the plateau in scan order";
  EXPECT_EQ(sources[0].peakRow, 28);
  DestroyImage(image);
}

TEST(SourceDetection, WingTestRefusesHotPixelsEvenWhereTheAreaWouldLetThemPass) {
  Image* image = QuietFrame(80, 60, 3);
  AddStar(image, 20.3, 20.6, 1.4, 2000.0);
  GetImageRow(image, 0, 40)[60] += 5000.0f;  // a hot pixel
  // A cosmic-ray hit across two pixels, one of them much brighter.
  GetImageRow(image, 0, 10)[60] += 8000.0f;
  GetImageRow(image, 0, 10)[61] += 300.0f;
  const std::vector<DetectedSource> sources = Detect(image, {5.0, 1});
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_NEAR(sources[0].x, 20.3, 0.05);
  EXPECT_NEAR(sources[0].y, 20.6, 0.05);
  DestroyImage(image);
}

TEST(SourceDetection, ClosePairIsSplitAndFaintHumpsOnAStarAreNot) {
  Image* image = QuietFrame(80, 60, 4);
  AddStar(image, 30.0, 30.0, 1.5, 3000.0);
  AddStar(image, 34.5, 31.0, 1.5, 1500.0);
  AddStar(image, 60.0, 20.0, 2.0, 30000.0);
  const std::vector<DetectedSource> sources = Detect(image);
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_NEAR(sources[0].x, 60.0, 0.05);  // scan order: the top row first
  EXPECT_NEAR(sources[1].x, 30.0, 0.2);
  EXPECT_NEAR(sources[2].x, 34.5, 0.2);
  DestroyImage(image);
}

TEST(SourceDetection, SettingsNonFiniteSamplesAndFlatFrames) {
  Image* image = QuietFrame(120, 90, 5);
  // Four stars of one width and rising height.
  const double heights[] = {80.0, 150.0, 250.0, 600.0};
  for (int i = 0; i < 4; ++i) AddStar(image, 20.0 + 25.0 * i, 45.0, 1.0, heights[i]);
  GetImageRow(image, 0, 10)[10] = NAN;
  GetImageRow(image, 0, 80)[100] = INFINITY;
  const std::vector<DetectedSource> all = Detect(image, {5.0, 1});
  ASSERT_EQ(all.size(), 4u) << "the non-finite samples are no sources";
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(all[i].x, 20.0 + 25.0 * i, 0.1);
  // Smoothed by the 3 x 3 kernel (sum 16, root of the sum of squares 6) a star
  // of σ 1 and height h peaks at about 10.3 h, so 150 stands 51 σ (of 5) above
  // the sky and 250 stands 86 σ.
  EXPECT_EQ(Detect(image, {70.0, 1}).size(), 2u) << "only the stars above 70 σ";
  EXPECT_EQ(Detect(image, {5.0, all[3].area}).size(), 1u) << "only the largest group at its own area";
  DestroyImage(image);

  Image* flat = MakeImage(50, 40, [](int, int, int) { return 7.0f; });
  EXPECT_TRUE(Detect(flat).empty());
  DestroyImage(flat);
}

TEST(FindObjects, RuleChoosesSourcesAtTheirCentresOrEveryLocalPeak) {
  Image* image = QuietFrame(80, 60, 6);
  AddStar(image, 25.4, 20.2, 1.5, 3000.0);
  AddStar(image, 60.0, 40.0, 1.5, 3000.0);
  FindObjectsSettings settings = kDefaultFindObjectsSettings;
  ASSERT_EQ(FindObjects(image, settings), 2);
  const ImageObject* last = GetImageObjects(image);  // newest first
  EXPECT_STREQ(GetObjectName(last), "Object 2");
  EXPECT_NEAR(GetObjectValue(last, SLOT_CENTER_X), 60.0, 0.05);
  EXPECT_NEAR(GetObjectValue(GetNextObject(last), SLOT_CENTER_X), 25.4, 0.05);
  EXPECT_EQ(GetObjectValue(last, SLOT_WIDTH), kDefaultObjectWidth);
  ClearImageObjects(image);
  settings.rule = FIND_LOCAL_PEAKS;
  EXPECT_GT(FindObjects(image, settings), 2) << "noise peaks clear the 3σ annulus test";
  DestroyImage(image);
}

}  // namespace
}  // namespace quillet
