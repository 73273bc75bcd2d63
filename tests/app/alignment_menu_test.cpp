// Process > Align to and Mosaic with, end to end: objects marked on small
// images, the submenus chosen as a user does, the alerts in their order, the
// samples and sizes after, and Edit > Undo.
#include <cmath>
#include <string>
#include <vector>

#include "../analysis/star_field.h"
#include "app_test_support.h"
#include "base/memory.h"
#include "image/image_object.h"
#include "image_window_fixtures.h"
#include "process/geometry.h"
#include "process/undo_history.h"
#include "toolkit/dialogs.h"
#include "toolkit/test_harness.h"

namespace quillet {
namespace {

constexpr int16_t kEdit = 2, kProcess = 4;
constexpr int16_t kUndo = 1, kAlignTo = 16, kMosaicWith = 17;
constexpr const char* kNoMatrix = "Can't create image alignment matrix!";

using Texts = std::vector<std::string>;

void Mark(Window* window, const char* name, double x, double y) {
  ImageObject* object = NewImageObject(OBJECT_RECTANGLE, 0, 0, 1, 1);
  SetObjectName(object, name);
  SetObjectValue(object, SLOT_CENTER_X, x);
  SetObjectValue(object, SLOT_CENTER_Y, y);
  AddImageObject(GetImageWindowImage(window), object);
}

// value = base + row * 100 + column, so that every sample tells where it was.
Plane Numbered(int16_t rows, int16_t columns, float base) {
  Plane plane(rows, std::vector<float>(columns));
  for (int16_t r = 0; r < rows; ++r)
    for (int16_t c = 0; c < columns; ++c) plane[r][c] = base + r * 100.0f + c;
  return plane;
}

float Sample(Window* window, int16_t plane, int16_t row, int16_t column) {
  return GetImageSample(GetImageWindowImage(window), plane, row, column);
}

class AlignmentMenuTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ForgetUndoSteps(nullptr);
  }
  void TearDown() override {
    SetAllocationFailureCountdown(-1);
    AppTest::TearDown();
  }
  // Chooses item `item` of the submenu (the open images, newest first) and
  // answers `alerts` message boxes with OK.
  void Choose(int16_t submenu, int16_t item, int alerts = 0) {
    for (int i = 0; i < alerts; ++i) ScriptAlert(ALERT_ANSWER_OK);
    quillet::Choose(kProcess, submenu, item);
    EXPECT_EQ(CountPendingScripts(), 0);
    EXPECT_EQ(CountUnscriptedQuestions(), 0);
  }
  std::string UndoText() { return MenuAction(kEdit, kUndo)->text().toStdString(); }
};

TEST_F(AlignmentMenuTest, OnePairAlignsByItsOffsetAndUndoPutsTheImageBack) {
  Window* reference = OpenSamples({Numbered(6, 8, 0)}, "Reference");
  Mark(reference, "Object 1", 4, 3);
  // The star lies 3 columns right of and 2 rows above where the reference has it.
  Window* window = OpenSamples({Numbered(6, 8, 1000)}, "Current");
  Mark(window, "Object 1", 7, 1);
  SetImageWindowSelection(window, NewImageObject(OBJECT_RECTANGLE, 1, 1, 2, 2));
  const Snapshot before = Take(window);
  Choose(kAlignTo, 2);  // the reference: second in the list
  for (int16_t j = 0; j < 6; ++j)
    for (int16_t c = 0; c < 8; ++c) {
      const bool outside = c + 3 >= 8 || j - 2 < 0;
      EXPECT_EQ(Sample(window, 0, j, c), outside ? 0.0f : 1000.0f + (j - 2) * 100.0f + (c + 3)) << c << "," << j;
    }
  EXPECT_TRUE(GetImageWindowModified(window));
  EXPECT_EQ(GetImageWindowRecord(window)->selection, nullptr);
  EXPECT_EQ(Take(reference).modified, 0);
  // The marked star moved with the samples: it now lies where the reference has it.
  const ImageObject* star = GetImageObjects(GetImageWindowImage(window));
  ASSERT_NE(star, nullptr);
  EXPECT_NEAR(GetObjectValue(star, SLOT_CENTER_X), 4.0, 1e-9);
  EXPECT_NEAR(GetObjectValue(star, SLOT_CENTER_Y), 3.0, 1e-9);
  EXPECT_EQ(UndoText(), "&Undo Align\tCtrl+Z");
  quillet::Choose(kEdit, kUndo);
  EXPECT_EQ(Take(window), before);
}

TEST_F(AlignmentMenuTest, FailuresShowTheFitsWarningThenTheErrorAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> referenceMarks, currentMarks;
    int16_t submenu;
    Texts alerts;  // how each alert begins
  } cases[] = {
      {"aligning to itself", {}, {}, kAlignTo, {}},
      {"mosaicking with itself", {}, {}, kMosaicWith, {}},
      {"no common names", {}, {{3, 3}}, kAlignTo, {"No common marked objects to align by!", kNoMatrix}},
      {"collinear pairs",
       {{1, 1}, {2, 2}, {4, 4}},
       {{1, 2}, {3, 2}, {4, 5}},
       kAlignTo,
       {"Unable to calculate alignment matrices!", kNoMatrix}},
      // The way from the reference to the image is well fitted, the way back is
      // not: the image's positions lie almost on one line.
      {"mosaic whose second fit fails",
       {{1, 1}, {6, 2}, {3, 5}},
       {{1, 1e-7}, {6, 2e-7}, {3, 5e-7}},
       kMosaicWith,
       {"Unable to calculate alignment matrices!", kNoMatrix}},
      {"mosaic canvas beyond 32767 columns",
       {{1, 1}, {2, 1}, {1, 2}},
       {{1, 1}, {40001, 1}, {1, 2}},
       kMosaicWith,
       {"Quillet can't make an image of "}},
  };
  for (const Case& c : cases) {
    ClearScripts();
    Window* reference = OpenSamples({Numbered(8, 8, 0)}, "Reference");
    Window* window = OpenSamples({Numbered(8, 8, 1000)}, "Current");
    const bool itself = c.alerts.empty();
    char name[16];
    for (std::size_t i = 0; i < c.referenceMarks.size(); ++i) {
      std::snprintf(name, sizeof name, "Object %zu", i + 1);
      Mark(reference, name, c.referenceMarks[i].first, c.referenceMarks[i].second);
    }
    for (std::size_t i = 0; i < c.currentMarks.size(); ++i) {
      std::snprintf(name, sizeof name, "Object %zu", i + (c.referenceMarks.empty() ? 2 : 1));
      Mark(window, name, c.currentMarks[i].first, c.currentMarks[i].second);
    }
    const Snapshot before = Take(window);
    // The image in front is listed first, and not offered.
    EXPECT_FALSE(MenuAction(kProcess, c.submenu, 1)->isEnabled()) << c.name;
    EXPECT_TRUE(MenuAction(kProcess, c.submenu, 2)->isEnabled()) << c.name;
    Choose(c.submenu, itself ? 1 : 2, static_cast<int>(c.alerts.size()));
    const Texts shown = ShownAlertTexts();
    ASSERT_EQ(shown.size(), c.alerts.size()) << c.name;
    for (std::size_t i = 0; i < shown.size(); ++i)
      EXPECT_EQ(shown[i].rfind(c.alerts[i], 0), 0u) << c.name << ": " << shown[i];
    EXPECT_EQ(Take(window), before) << c.name;
    EXPECT_EQ(UndoText(), "&Undo\tCtrl+Z") << c.name;
    DisposeImageWindow(window);
    DisposeImageWindow(reference);
  }
}

TEST_F(AlignmentMenuTest, MemoryForTheMosaicRunningOutLeavesTheImageAsItWas) {
  Window* other = OpenSamples({Numbered(8, 8, 0)}, "Other");
  Mark(other, "Object 1", 2, 2);
  Window* window = OpenSamples({Numbered(8, 8, 1000)}, "Current");
  Mark(window, "Object 1", 12, 2);
  const Snapshot before = Take(window);
  SetAllocationFailureCountdown(0);
  Choose(kMosaicWith, 2, 2);
  SetAllocationFailureCountdown(-1);
  char memory[256];
  EXPECT_EQ(ShownAlertTexts(), (Texts{LoadStringResource(300, memory), "Can't allocate memory to align image."}));
  EXPECT_EQ(Take(window), before);
}

TEST_F(AlignmentMenuTest, MosaicTenColumnsRightAveragesTheOverlapInEveryPlane) {
  // B (the window) and A (the other image) of 12 x 4; A's star lies 10 columns
  // right of B's, so A covers B's columns 10..21.
  for (int planes : {1, 3}) {
    ClearScripts();
    std::vector<Plane> aPlanes, bPlanes;
    for (int p = 0; p < planes; ++p) {
      aPlanes.push_back(Numbered(4, 12, 5000.0f * (p + 1)));
      bPlanes.push_back(Numbered(4, 12, 1000.0f * (p + 1)));
    }
    Window* other = OpenSamples(aPlanes, "A");
    Mark(other, "Object 1", 1, 2);
    Window* window = OpenSamples(bPlanes, "B");
    Mark(window, "Object 1", 11, 2);
    const Snapshot before = Take(window);
    Choose(kMosaicWith, 2);
    ASSERT_EQ(GetImageWidth(GetImageWindowImage(window)), 22) << planes;
    ASSERT_EQ(GetImageHeight(GetImageWindowImage(window)), 4);
    for (int16_t p = 0; p < planes; ++p)
      for (int16_t r = 0; r < 4; ++r)
        for (int16_t k = 0; k < 22; ++k) {
          const float b = k < 12 ? 1000.0f * (p + 1) + r * 100.0f + k : 0.0f;
          const float a = k >= 10 ? 5000.0f * (p + 1) + r * 100.0f + (k - 10) : 0.0f;
          const float expected = k < 10 ? b : k < 12 ? (a + b) * 0.5f : a;
          EXPECT_EQ(Sample(window, p, r, k), expected) << planes << " planes: " << p << "," << r << "," << k;
        }
    EXPECT_TRUE(GetImageWindowModified(window));
    // B's marked star keeps its place on the canvas, which starts at B's column 0.
    EXPECT_EQ(GetObjectValue(GetImageObjects(GetImageWindowImage(window)), SLOT_CENTER_X), 11.0);
    EXPECT_EQ(UndoText(), "&Undo Mosaic\tCtrl+Z");
    quillet::Choose(kEdit, kUndo);
    EXPECT_EQ(Take(window), before);
    DisposeImageWindow(window);
    DisposeImageWindow(other);
  }
}

TEST_F(AlignmentMenuTest, UnmarkedStarFramesAreAlignedByTheirStarsAndTheMatchIsReported) {
  using namespace star_field;
  const auto stars = RandomStars(40, 160, 120, 11);
  Window* reference = OpenTestWindow(MakeStarFrame("Reference", 160, 120, stars, 0, 0, 1));
  Window* window = OpenTestWindow(MakeStarFrame("Moved", 160, 120, stars, 6.5, -2.5, 2, 0.0));
  Choose(kAlignTo, 2, 1);
  const std::string report = LastAlertText();
  EXPECT_EQ(report.rfind("The images were aligned by ", 0), 0u) << report;
  EXPECT_NE(report.find(" pixels rms."), std::string::npos) << report;
  // The lookup truncates: pixel (c, j) takes the moved frame's (c + 6, j - 3),
  // which is the noiseless field half a pixel right of and below the reference's.
  const auto expected = MakeStarFrame("Expected", 160, 120, stars, 0.5, 0.5, 2, 0.0);
  for (int16_t r = 10; r < 110; r += 7)
    for (int16_t c = 10; c < 150; c += 7)
      EXPECT_NEAR(Sample(window, 0, r, c), GetImageSample(expected, 0, r, c), 1e-3) << c << "," << r;
  DestroyImage(expected);
  (void)reference;
}

// The true transforms of the frames below: reference positions to positions in
// the moved frame.
struct TrueMap {
  double m[3][2];
  void Apply(double x, double y, double* u, double* v) const {
    *u = m[0][0] * x + m[1][0] * y + m[2][0];
    *v = m[0][1] * x + m[1][1] * y + m[2][1];
  }
};

TrueMap OffsetBy(double dx, double dy) { return {{{1, 0}, {0, 1}, {dx, dy}}}; }

// Turned counterclockwise by `degrees` about the centre of a frame of `size`,
// then moved by (dx, dy).
TrueMap TurnedBy(double degrees, double size, double dx, double dy) {
  const double t = degrees * 3.14159265358979323846 / 180.0, c = std::cos(t), s = std::sin(t), o = size / 2;
  // Rows grow downwards, so a counterclockwise turn on the screen is x' = c x + s y.
  return {{{c, -s}, {s, c}, {o - c * o - s * o + dx, o + s * o - c * o + dy}}};
}

// An exact quarter turn of a square frame of `size` pixels, as pixel indexes.
TrueMap QuarterTurns(int turns, double size) {
  const double w = size - 1;
  switch (turns) {
    case 1: return {{{0, -1}, {1, 0}, {0, w}}};
    case 2: return {{{-1, 0}, {0, -1}, {w, w}}};
    default: return {{{0, 1}, {-1, 0}, {w, 0}}};
  }
}

// The number of samples of `aligned` that differ from what `moved` holds at
// the true position of each reference pixel (0.0 outside), read as the lookup
// reads: truncated.  Within `slack` of a pixel boundary the pixel on either side
// is accepted, since there the outcome rests on measurement, not on the map.
int MisplacedSamples(const Image* aligned, const Image* moved, const TrueMap& truth, double slack) {
  const int columns = GetImageWidth(moved), rows = GetImageHeight(moved);
  auto value = [&](double x, double y) {
    if (x < 0 || y < 0 || x >= columns || y >= rows) return 0.0f;
    return GetImageSample(moved, 0, static_cast<int16_t>(y), static_cast<int16_t>(x));
  };
  int misplaced = 0;
  for (int16_t j = 0; j < GetImageHeight(aligned); ++j)
    for (int16_t c = 0; c < GetImageWidth(aligned); ++c) {
      double x, y;
      truth.Apply(c, j, &x, &y);
      const float got = GetImageSample(aligned, 0, j, c);
      bool found = false;
      for (double cx : {std::floor(x - slack), std::floor(x + slack)})
        for (double cy : {std::floor(y - slack), std::floor(y + slack)}) found = found || got == value(cx, cy);
      misplaced += !found;
    }
  return misplaced;
}

// Marks the stars that lie inside both frames, named alike, at their true places.
void MarkStars(Window* reference, Window* moved, const std::vector<star_field::FieldStar>& stars,
               const TrueMap& truth, int size) {
  int marked = 0;
  char name[16];
  for (const auto& star : stars) {
    double u, v;
    truth.Apply(star.x, star.y, &u, &v);
    const auto inside = [&](double x, double y) { return x >= 3 && y >= 3 && x <= size - 3 && y <= size - 3; };
    if (!inside(star.x, star.y) || !inside(u, v)) continue;
    std::snprintf(name, sizeof name, "Object %d", ++marked);
    Mark(reference, name, star.x, star.y);
    Mark(moved, name, u, v);
  }
  ASSERT_GE(marked, 3);
}

TEST_F(AlignmentMenuTest, EveryAlignedSampleLandsWhereTheTrueTransformPutsIt) {
  using namespace star_field;
  constexpr int16_t kSize = 128;
  RandomNumbers random{24};
  auto whole = [&] { return std::floor(random.Uniform() * 41) - 20; };
  auto fraction = [&] { return whole() + 0.1 + 0.8 * random.Uniform(); };
  struct Case {
    std::string name;
    TrueMap truth;
    int turns;     // > 0: the moved frame is the reference turned by index
    double slack;  // 0: every sample exactly where the true map puts it
  };
  std::vector<Case> cases = {{"an identical copy", OffsetBy(0, 0), 0, 0},
                             {"3 columns right and 2 rows up", OffsetBy(3, -2), 0, 0}};
  for (int i = 0; i < 3; ++i) {
    const double dx = whole(), dy = whole();
    cases.push_back({"whole-pixel offset " + std::to_string(dx) + "," + std::to_string(dy), OffsetBy(dx, dy), 0, 0});
  }
  for (int i = 0; i < 2; ++i) {
    const double dx = fraction(), dy = fraction();
    cases.push_back({"fractional offset " + std::to_string(dx) + "," + std::to_string(dy), OffsetBy(dx, dy), 0,
                     2 * kWholePixelTolerance});
  }
  for (int turns = 1; turns <= 3; ++turns)
    cases.push_back({"quarter turns: " + std::to_string(turns), QuarterTurns(turns, kSize), turns, 0});
  for (double degrees : {0.4, -1.3})
    cases.push_back({"small angle " + std::to_string(degrees), TurnedBy(degrees, kSize, 2.0, -1.0), 0,
                     2 * kWholePixelTolerance});
  const auto stars = RandomStars(60, kSize, kSize, 5);
  for (const Case& c : cases)
    for (bool named : {true, false}) {
      ClearScripts();
      Image* referenceImage = MakeStarFrame("Reference", kSize, kSize, stars, 0, 0, 1, 0.0);
      Image* movedImage;
      if (c.turns > 0) {
        movedImage = CreateImage("Moved", IMAGE_MONO, 1, kSize, kSize);
        for (int16_t y = 0; y < kSize; ++y)
          for (int16_t x = 0; x < kSize; ++x) {
            double u, v;
            c.truth.Apply(x, y, &u, &v);
            GetImageFITS(movedImage)->data[0][static_cast<int>(v)][static_cast<int>(u)] =
                GetImageSample(referenceImage, 0, y, x);
          }
      } else {
        std::vector<FieldStar> moved;
        for (const FieldStar& star : stars) {
          FieldStar m = star;
          c.truth.Apply(star.x, star.y, &m.x, &m.y);
          moved.push_back(m);
        }
        movedImage = MakeStarFrame("Moved", kSize, kSize, moved, 0, 0, 2, 0.0);
      }
      Image* original = CreateImage("Original", IMAGE_MONO, 1, kSize, kSize);
      for (int16_t y = 0; y < kSize; ++y)
        std::memcpy(GetImageFITS(original)->data[0][y], GetImageFITS(movedImage)->data[0][y], sizeof(float) * kSize);
      Window* reference = OpenTestWindow(referenceImage);
      Window* window = OpenTestWindow(movedImage);
      if (named) MarkStars(reference, window, stars, c.truth, kSize);
      Choose(kAlignTo, 2, named ? 0 : 1);
      const std::string how = c.name + (named ? ", named pairs" : ", automatic matching");
      if (!named) EXPECT_EQ(std::string(LastAlertText()).rfind("The images were aligned by ", 0), 0u) << how;
      EXPECT_EQ(MisplacedSamples(GetImageWindowImage(window), original, c.truth, c.slack), 0) << how;
      DestroyImage(original);
      DisposeImageWindow(window);
      DisposeImageWindow(reference);
    }
}

TEST_F(AlignmentMenuTest, FramesAWholeNumberOfColumnsApartMosaicToTheirTrueCanvas) {
  using namespace star_field;
  // One sky of 300 x 100 pixels: B shows its columns 0..199, A its columns 100..299.
  const auto stars = RandomStars(60, 300, 100, 8);
  std::vector<FieldStar> inA;
  for (FieldStar star : stars) inA.push_back({star.x - 100, star.y, star.flux});
  for (bool named : {true, false}) {
    ClearScripts();
    Image* aImage = MakeStarFrame("A", 200, 100, inA, 0, 0, 3);
    Image* bImage = MakeStarFrame("B", 200, 100, stars, 0, 0, 4);
    Window* other = OpenTestWindow(aImage);
    Window* window = OpenTestWindow(bImage);
    std::vector<std::vector<float>> a(100), b(100);
    for (int16_t r = 0; r < 100; ++r) {
      a[r].assign(GetImageRow(aImage, 0, r), GetImageRow(aImage, 0, r) + 200);
      b[r].assign(GetImageRow(bImage, 0, r), GetImageRow(bImage, 0, r) + 200);
    }
    if (named) MarkStars(other, window, inA, OffsetBy(100, 0), 200);
    // Both ways are matched automatically, and the first match is reported.
    Choose(kMosaicWith, 2, named ? 0 : 1);
    ASSERT_EQ(GetImageWidth(bImage), 300) << named;
    ASSERT_EQ(GetImageHeight(bImage), 100) << named;
    int wrong = 0;
    for (int16_t r = 0; r < 100; ++r)
      for (int16_t k = 0; k < 300; ++k) {
        const float expected = k < 100 ? b[r][k] : k >= 200 ? a[r][k - 100] : (a[r][k - 100] + b[r][k]) * 0.5f;
        wrong += Sample(window, 0, r, k) != expected;
      }
    EXPECT_EQ(wrong, 0) << (named ? "named pairs" : "automatic matching");
    DisposeImageWindow(window);
    DisposeImageWindow(other);
  }
}

}  // namespace
}  // namespace quillet
