// Fitting alignment matrices from equally named objects, and the choice between
// named pairs and automatic star matching.
#include "analysis/alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/image_object.h"
#include "star_field.h"

namespace quillet {
namespace {

struct Mark {
  const char* name;
  double x, y;
};

// A blank image carrying the marks as objects (added in order, so the list
// holds them newest first, as marking does).
Image* ImageWithMarks(const std::vector<Mark>& marks, Image* image = nullptr) {
  if (!image) image = CreateImage("marks", IMAGE_MONO, 1, 64, 64);
  for (const Mark& mark : marks) {
    ImageObject* object = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
    SetObjectName(object, mark.name);
    SetObjectValue(object, SLOT_CENTER_X, mark.x);
    SetObjectValue(object, SLOT_CENTER_Y, mark.y);
    AddImageObject(image, object);
  }
  return image;
}

struct ImagePair {
  Image* source;
  Image* target;
  ~ImagePair() {
    DestroyImage(source);
    DestroyImage(target);
  }
};

void ExpectMatrix(const double m[3][2], const double expected[3][2], double tolerance, const char* name) {
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(m[i][k], expected[i][k], tolerance) << name << " [" << i << "][" << k << "]";
}

TEST(FitAlignment, MapsAndFailuresByNamedPairs) {
  const double kRotation = 3.0 * 3.14159265358979323846 / 180.0, kScale = 1.01;
  const double a = kScale * std::cos(kRotation), b = kScale * std::sin(kRotation);
  // target = (a x - b y + 5.5, b x + a y - 7.25)
  auto affine = [&](const char* name, double x, double y) {
    return Mark{name, a * x - b * y + 5.5, b * x + a * y - 7.25};
  };
  struct Case {
    const char* name;
    std::vector<Mark> source, target;
    AlignmentStatus status;
    int pairs;
    double matrix[3][2];
  } cases[] = {
      {"no common names", {{"Object 1", 3, 4}}, {{"Object 2", 3, 4}}, ALIGNMENT_NO_PAIRS, 0, {}},
      {"one pair: its offset",
       {{"Object 1", 10, 20}, {"Object 9", 1, 1}},
       {{"Object 1", 13, 18}},
       ALIGNMENT_FITTED, 1, {{1, 0}, {0, 1}, {3, -2}}},
      {"two pairs: the mean of their offsets, not the last pair's",
       {{"Object 1", 10, 20}, {"Object 2", 30, 5}},
       {{"Object 1", 13, 18}, {"Object 2", 34, 4}},
       ALIGNMENT_FITTED, 2, {{1, 0}, {0, 1}, {3.5, -1.5}}},
      {"three pairs of a pure offset",
       {{"Object 1", 10, 20}, {"Object 2", 30, 5}, {"Object 3", 50, 44}},
       {{"Object 3", 53.5, 41.75}, {"Object 1", 13.5, 17.75}, {"Object 2", 33.5, 2.75}},
       ALIGNMENT_FITTED, 3, {{1, 0}, {0, 1}, {3.5, -2.25}}},
      {"five pairs of a rotation with scale",
       {{"A", 10, 20}, {"B", 300, 5}, {"C", 50, 244}, {"D", 400, 300}, {"E", 123, 77}},
       {affine("A", 10, 20), affine("B", 300, 5), affine("C", 50, 244), affine("D", 400, 300), affine("E", 123, 77)},
       ALIGNMENT_FITTED, 5, {{a, b}, {-b, a}, {5.5, -7.25}}},
      {"collinear source positions",
       {{"Object 1", 10, 10}, {"Object 2", 20, 20}, {"Object 3", 40, 40}},
       {{"Object 1", 11, 10}, {"Object 2", 25, 19}, {"Object 3", 40, 47}},
       ALIGNMENT_SINGULAR, 3, {}},
      {"nearly collinear source positions",
       {{"Object 1", 10, 10}, {"Object 2", 200, 10 + 1e-6}, {"Object 3", 400, 10}},
       {{"Object 1", 11, 10}, {"Object 2", 25, 19}, {"Object 3", 40, 47}},
       ALIGNMENT_SINGULAR, 3, {}},
  };
  for (const Case& c : cases) {
    ImagePair images{ImageWithMarks(c.source), ImageWithMarks(c.target)};
    AlignmentFit fit{};
    EXPECT_EQ(FitAlignment(images.source, images.target, &fit), c.status) << c.name;
    EXPECT_EQ(fit.pairs, c.pairs) << c.name;
    if (c.status == ALIGNMENT_FITTED) ExpectMatrix(fit.matrix, c.matrix, 1e-9, c.name);
  }
}

TEST(FitAlignment, EveryEqualNamedCombinationIsAPairAndTheResidualIsMeasured) {
  // "Object 1" twice in the source: two pairs with offsets (3, 0) and (1, 0).
  ImagePair images{ImageWithMarks({{"Object 1", 10, 10}, {"Object 1", 12, 10}}),
                   ImageWithMarks({{"Object 1", 13, 10}})};
  AlignmentFit fit{};
  ASSERT_EQ(FitAlignment(images.source, images.target, &fit), ALIGNMENT_FITTED);
  EXPECT_EQ(fit.pairs, 2);
  EXPECT_DOUBLE_EQ(fit.matrix[2][0], 2.0);
  EXPECT_DOUBLE_EQ(fit.rmsPixels, 1.0);  // each pair lands one column off
}

// ---- Named pairs or automatic matching -------------------------------------------------------

using star_field::MakeStarFrame;
using star_field::RandomStars;

TEST(RegisterImages, StarFramesWithoutUsableNamesAreMatchedAutomatically) {
  const auto stars = RandomStars(40, 160, 120, 7);
  // The names Find Objects gives follow the scan order, so the same name marks
  // different stars in the two frames: these four pairs fit badly.
  const std::vector<Mark> scanOrderSource = {{"Object 1", 10, 10}, {"Object 2", 90, 15}, {"Object 3", 40, 70},
                                             {"Object 4", 120, 100}};
  const std::vector<Mark> scanOrderTarget = {{"Object 1", 60, 12}, {"Object 2", 20, 50}, {"Object 3", 140, 30},
                                             {"Object 4", 70, 110}};
  struct Case {
    const char* name;
    std::vector<Mark> sourceMarks, targetMarks;
  } cases[] = {{"no names at all", {}, {}}, {"names that fit badly", scanOrderSource, scanOrderTarget}};
  for (const Case& c : cases) {
    ImagePair images{ImageWithMarks(c.sourceMarks, MakeStarFrame("ref", 160, 120, stars, 0, 0, 1)),
                     ImageWithMarks(c.targetMarks, MakeStarFrame("moved", 160, 120, stars, 4.3, -2.6, 2))};
    AlignmentFit fit{};
    bool automatic = false;
    ASSERT_EQ(RegisterImages(images.source, images.target, &fit, &automatic), ALIGNMENT_FITTED) << c.name;
    EXPECT_TRUE(automatic) << c.name;
    EXPECT_GE(fit.pairs, 10) << c.name;
    EXPECT_LT(fit.rmsPixels, 0.2) << c.name;
    const double offset[3][2] = {{1, 0}, {0, 1}, {4.3, -2.6}};
    ExpectMatrix(fit.matrix, offset, 0.05, c.name);
  }
}

TEST(RegisterImages, TrustedNamesWinAndStarlessImagesFallBackToTheNamedResult) {
  const auto stars = RandomStars(40, 160, 120, 7);
  const std::vector<Mark> marked = {{"Object 1", 10, 10}, {"Object 2", 90, 15}, {"Object 3", 40, 70}};
  const std::vector<Mark> moved = {{"Object 1", 15, 10}, {"Object 2", 95, 15}, {"Object 3", 45, 70}};
  {
    // Three well-fitting names on star frames whose stars say otherwise: the names count.
    ImagePair images{ImageWithMarks(marked, MakeStarFrame("ref", 160, 120, stars, 0, 0, 1)),
                     ImageWithMarks(moved, MakeStarFrame("moved", 160, 120, stars, 1, 1, 2))};
    AlignmentFit fit{};
    bool automatic = true;
    ASSERT_EQ(RegisterImages(images.source, images.target, &fit, &automatic), ALIGNMENT_FITTED);
    EXPECT_FALSE(automatic);
    EXPECT_NEAR(fit.matrix[2][0], 5.0, 1e-9);
  }
  {
    // One name on blank images: no stars to match, so the named offset stands.
    ImagePair images{ImageWithMarks({{"Object 1", 10, 20}}), ImageWithMarks({{"Object 1", 13, 18}})};
    AlignmentFit fit{};
    bool automatic = true;
    ASSERT_EQ(RegisterImages(images.source, images.target, &fit, &automatic), ALIGNMENT_FITTED);
    EXPECT_FALSE(automatic);
    EXPECT_EQ(fit.pairs, 1);
    EXPECT_DOUBLE_EQ(fit.matrix[2][1], -2.0);
  }
  {
    ImagePair images{ImageWithMarks({}), ImageWithMarks({})};
    AlignmentFit fit{};
    bool automatic = true;
    EXPECT_EQ(RegisterImages(images.source, images.target, &fit, &automatic), ALIGNMENT_NO_PAIRS);
  }
}

}  // namespace
}  // namespace quillet
