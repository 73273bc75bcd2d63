// Which object names are shown: the rules on small hand-made layouts, the
// spatial index against a plain all-pairs check on crowded random fields, and a
// memory shortage.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/memory.h"
#include "display/label_placement.h"

namespace quillet {
namespace {

const Rect kPicture = {0, 0, 1000, 1000};
const Rect kNowhere = {0, 0, 0, 0};

std::vector<uint8_t> Place(const std::vector<Rect>& markers, const std::vector<Rect>& names,
                           const Rect& picture = kPicture) {
  std::vector<uint8_t> shown(names.size(), 7);
  EXPECT_EQ(PlaceObjectNames(markers.data(), names.data(), static_cast<int32_t>(names.size()), &picture, shown.data()),
            1);
  return shown;
}

TEST(LabelPlacementTest, ANameShowsOnlyWhereItHasRoom) {
  struct Case {
    const char* what;
    std::vector<Rect> markers, names;
    std::vector<uint8_t> shown;
  };
  const Case cases[] = {
      {"alone, over its own marker", {{100, 100, 120, 120}}, {{110, 110, 170, 125}}, {1}},
      {"overlapping a name shown before it",
       {kNowhere, kNowhere},
       {{100, 100, 160, 115}, {150, 110, 210, 125}},
       {1, 0}},
      {"edges that only meet do not touch",
       {kNowhere, kNowhere, kNowhere},
       {{100, 100, 160, 115}, {160, 100, 220, 115}, {100, 115, 160, 130}},
       {1, 1, 1}},
      {"a name left out blocks nothing",
       {{0, 0, 0, 0}, {95, 95, 105, 105}, kNowhere},
       {{100, 100, 160, 115}, {300, 300, 360, 315}, {150, 110, 210, 125}},
       {0, 1, 1}},
      {"another object's marker, drawn later, still blocks",
       {kNowhere, {140, 100, 150, 110}},
       {{100, 100, 160, 115}, {500, 500, 560, 515}},
       {0, 1}},
      {"reaching past the picture", {kNowhere, kNowhere}, {{960, 100, 1020, 115}, {-5, 10, 55, 25}}, {0, 0}},
      {"an empty name", {kNowhere}, {kNowhere}, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(Place(c.markers, c.names), c.shown) << c.what;
}

// The same rules checked pair by pair, as the index must agree with.
std::vector<uint8_t> PlaceByAllPairs(const std::vector<Rect>& markers, const std::vector<Rect>& names,
                                     const Rect& picture) {
  auto empty = [](const Rect& r) { return r.right <= r.left || r.bottom <= r.top; };
  auto touch = [&](const Rect& a, const Rect& b) {
    return !empty(a) && !empty(b) && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  };
  std::vector<uint8_t> shown(names.size(), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    const Rect& n = names[i];
    bool free = !empty(n) && picture.left <= n.left && picture.top <= n.top && n.right <= picture.right &&
                n.bottom <= picture.bottom;
    for (size_t j = 0; free && j < names.size(); ++j)
      if (j != i && (touch(markers[j], n) || (j < i && shown[j] && touch(names[j], n)))) free = false;
    shown[i] = free;
  }
  return shown;
}

// Crowded fields at several scales, with negative coordinates (a view scrolled
// far right and down), markers much larger than a name (a wide profile at high
// magnification) and names of several lengths.
TEST(LabelPlacementTest, AgreesWithAnAllPairsCheckOnCrowdedFields) {
  struct Field {
    int count;
    int32_t spread;     // window pixels the centres spread over
    int32_t marker;     // typical marker size
    int largeEvery;     // one marker in this many is 40 times as large
  };
  const Field fields[] = {{600, 512, 8, 0}, {600, 2048, 8, 50}, {300, 8192, 125, 10}, {2000, 256, 1, 0}};
  std::mt19937 random(12);
  for (const Field& f : fields) {
    std::uniform_int_distribution<int32_t> position(-f.spread, f.spread);
    std::uniform_int_distribution<int32_t> nameWidth(40, 80);
    std::vector<Rect> markers, names;
    for (int i = 0; i < f.count; ++i) {
      const int32_t x = position(random), y = position(random);
      const int32_t half = f.largeEvery && i % f.largeEvery == 0 ? 20 * f.marker : f.marker / 2 + 1;
      markers.push_back({x - half, y - half, x + half, y + half});
      names.push_back({x + half, y + half, x + half + nameWidth(random), y + half + 16});
    }
    const Rect picture = {-f.spread, -f.spread, f.spread + 40, f.spread + 40};
    const std::vector<uint8_t> shown = Place(markers, names, picture);
    EXPECT_EQ(shown, PlaceByAllPairs(markers, names, picture)) << f.count << " objects over " << f.spread;
    int count = 0;
    for (uint8_t s : shown) count += s;
    EXPECT_GT(count, 0) << "some names have room";
    EXPECT_LT(count, f.count) << "some have not";
  }
}

TEST(LabelPlacementTest, MemoryShortageShowsNothingAndKeepsNothing) {
  const std::vector<Rect> markers = {{0, 0, 10, 10}, {20, 20, 30, 30}};
  const std::vector<Rect> names = {{10, 10, 60, 25}, {30, 30, 80, 45}};
  for (long successes = 0; successes < 3; ++successes) {
    const long live = CountLiveAllocations();
    uint8_t shown[2] = {7, 7};
    SetAllocationFailureCountdown(successes);
    EXPECT_EQ(PlaceObjectNames(markers.data(), names.data(), 2, &kPicture, shown), 0) << successes;
    SetAllocationFailureCountdown(-1);
    EXPECT_EQ(shown[0], 7);
    EXPECT_EQ(CountLiveAllocations(), live);
  }
}

}  // namespace
}  // namespace quillet
