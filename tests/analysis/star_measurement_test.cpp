// Star measurements: the half-flux radius against sep.flux_radius and the FWHM
// against an elliptical Gaussian fitted by scipy on the same stars, the shape of
// an elongated star, and a focus run whose half-flux radius follows a V.
#include "analysis/star_measurement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "generated_field.h"
#include "oracle_support.h"

namespace quillet {
namespace {

using namespace analysis_testing;
using namespace generated_field;

TEST(StarMeasurement, HalfFluxRadiusAndFwhmAgreeWithSepAndScipyWithinTwoPercent) {
  FieldRecipe recipe;
  recipe.pairs = 0;
  recipe.saturated = 0;
  recipe.seed = 21;
  Field field = MakeField(recipe);
  std::vector<StarMeasurement> stars;
  FrameMeasurement frame;
  ASSERT_EQ(MeasureFrame(GetImagePlane(field.image, 0), GetImageWidth(field.image), GetImageHeight(field.image),
                         kDefaultDetectionSettings, &stars, &frame),
            1);
  EXPECT_EQ(frame.stars, static_cast<int32_t>(stars.size()));
  EXPECT_NEAR(frame.noise, recipe.readNoise, 1.0) << "faint stars below the threshold add a little";
  EXPECT_NEAR(frame.background, SkyAt(256, 256), 3.0);
  // The bright stars, each matched to what was injected.  Below an SNR of about
  // 100 the sky's own noise over the aperture moves the half-flux radius by
  // more than the 2 % asked here, for any sky estimate.
  std::vector<StarMeasurement> bright;
  for (const StarMeasurement& s : stars)
    for (const TrueStar& t : field.stars)
      if (std::hypot(s.x - t.x, s.y - t.y) < 1.0 && StarSnr(t, recipe.readNoise) >= 100) bright.push_back(s);
  ASSERT_GE(bright.size(), 25u);
  const fs::path list = WorkFolder() / "measure_stars.txt";
  {
    std::ofstream out(list);
    out.precision(10);
    for (const StarMeasurement& s : bright) out << s.x << ' ' << s.y << ' ' << s.aperture << '\n';
  }
  // The half-flux radius hangs on the sky under the star: the oracle takes the
  // true one, so that a biased sky estimate shows here too.
  Image* sky = MakeImage(recipe.columns, recipe.rows, [](int, int row, int column) {
    return static_cast<float>(SkyAt(column, row));
  });
  const std::string skyPath = WorkFolder() / "measure_sky.raw";
  WritePlane(sky, "measure_sky.raw");
  DestroyImage(sky);
  const std::vector<std::string> lines = RunOracle(
      "measure " + WritePlane(field.image, "measure.raw") + " " + list.string() + " " + skyPath, DetectionOracleScript());
  ASSERT_EQ(lines.size(), bright.size());
  // A few stars share their aperture with a neighbour's wing or a hot pixel,
  // which moves the two half-flux radii apart by a little more; nineteen in
  // twenty agree within 2 %.
  size_t agreeing = 0;
  for (size_t i = 0; i < bright.size(); ++i) {
    const std::vector<double> want = Numbers(lines[i]);
    ASSERT_EQ(want.size(), 2u) << lines[i];
    if (std::fabs(bright[i].hfr - want[0]) <= 0.02 * want[0]) ++agreeing;
    EXPECT_NEAR(bright[i].fwhm, want[1], 0.02 * want[1]) << "star at " << bright[i].x << ", " << bright[i].y;
    EXPECT_GT(bright[i].snr, 10.0);
  }
  EXPECT_GE(agreeing, bright.size() * 19 / 20) << agreeing << " of " << bright.size();
  DestroyImage(field.image);
}

// One Gaussian star with axes σ 2.5 and 1.5, its major axis turned by `degrees`
// from the +column axis towards +row, on a quiet sky.
Image* ElongatedStar(double degrees) {
  RandomNumbers random{5};
  const double turn = degrees * kPi / 180.0, c = std::cos(turn), s = std::sin(turn);
  return MakeImage(64, 64, [&](int, int row, int column) {
    const double dx = column - 31.6, dy = row - 32.3;
    const double u = c * dx + s * dy, v = -s * dx + c * dy;
    return static_cast<float>(200.0 + 2.0 * random.Normal() +
                              5000.0 * std::exp(-0.5 * (u * u / 6.25 + v * v / 2.25)));
  });
}

TEST(StarMeasurement, ElongatedStarGivesItsEllipticityAndAngle) {
  for (double degrees : {0.0, 30.0, 120.0}) {
    Image* image = ElongatedStar(degrees);
    std::vector<StarMeasurement> stars;
    FrameMeasurement frame;
    ASSERT_EQ(MeasureFrame(GetImagePlane(image, 0), 64, 64, kDefaultDetectionSettings, &stars, &frame), 1);
    ASSERT_EQ(stars.size(), 1u) << degrees;
    EXPECT_NEAR(stars[0].ellipticity, 1.0 - 1.5 / 2.5, 0.01) << degrees;
    EXPECT_NEAR(stars[0].angle, degrees, 0.5);
    EXPECT_NEAR(stars[0].fwhm, 2.3548 * std::sqrt(2.5 * 1.5), 0.03);
    EXPECT_NEAR(stars[0].x, 31.6, 0.02);
    DestroyImage(image);
  }
}

TEST(StarMeasurement, FocusRunHalfFluxRadiusFollowsAVWithItsMinimumAtFocus) {
  // Nine frames through focus: the stars' σ grows linearly on both sides of
  // frame 6, as defocus makes them.
  std::vector<double> hfr;
  for (int i = 0; i < 9; ++i) {
    FieldRecipe recipe;
    recipe.columns = recipe.rows = 256;
    recipe.stars = 30;
    recipe.pairs = recipe.saturated = recipe.hotPixels = 0;
    recipe.sigmaLow = recipe.sigmaHigh = 1.2 + 0.5 * std::abs(i - 6);
    recipe.seed = 100 + i;
    Field field = MakeField(recipe);
    FrameMeasurement frame;
    ASSERT_EQ(MeasureFrame(GetImagePlane(field.image, 0), 256, 256, kDefaultDetectionSettings, nullptr, &frame), 1);
    EXPECT_GE(frame.stars, 10) << i;
    // A Gaussian's half-flux radius is 1.1774 σ (pixels add 1/12 to σ²).
    EXPECT_NEAR(frame.hfr, 1.1774 * std::sqrt(recipe.sigmaLow * recipe.sigmaLow + 1.0 / 12), 0.05 * frame.hfr) << i;
    hfr.push_back(frame.hfr);
    DestroyImage(field.image);
  }
  EXPECT_EQ(std::min_element(hfr.begin(), hfr.end()) - hfr.begin(), 6);
}

}  // namespace
}  // namespace quillet
