// String cards and editing a header by keyword: quoting, reading back, placing a
// keyword's card before END, replacing and removing it, without losing records.
#include <string>

#include "fits_test_support.h"
#include "image/fits_image.h"

namespace quillet {
namespace {

using testing::Card;

TEST(FITSHeaderEdit, StringCardsQuotePadAndReadBack) {
  const std::string longText(100, 'x');
  const struct {
    const char* value;
    std::string card;       // the whole card as written
    std::string readBack;   // GetCardString of it
  } cases[] = {
      {"Clear", Card("FILTER  = 'Clear   '           /"), "Clear"},
      {"", Card("FILTER  = '        '           /"), ""},
      {"It's", Card("FILTER  = 'It''s   '           /"), "It's"},
      {"2026-12-16T20:01:02.345", Card("FILTER  = '2026-12-16T20:01:02.345' /"), "2026-12-16T20:01:02.345"},
      // Cut to what fits with the closing quote and " /" in 80 columns.
      {longText.c_str(), Card("FILTER  = '" + std::string(66, 'x') + "' /"), std::string(66, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    FITSHeader header = nullptr;
    ASSERT_TRUE(PutStringCard(&header, 0, "FILTER", c.value));
    EXPECT_EQ(std::string(header[0]), c.card);
    char text[81];
    EXPECT_TRUE(GetCardString(header[0], text, sizeof text));
    EXPECT_EQ(std::string(text), c.readBack);
    FreeFITSHeader(header);
  }
  char text[4];
  EXPECT_FALSE(GetCardString(Card("EXPTIME = +1.0000000000000E+00 /").c_str(), text, sizeof text));
  EXPECT_FALSE(GetCardString(Card("FILTER  = 'open").c_str(), text, sizeof text));
  ASSERT_TRUE(GetCardString(Card("FILTER  = 'Green'").c_str(), text, sizeof text));
  EXPECT_EQ(std::string(text), "Gre");  // cut to the capacity
}

TEST(FITSHeaderEdit, KeywordCardsGoBeforeEndReplaceTheirOwnAndRemoveWhole) {
  FITSImage* image = NewFITSImage(-32, 2, 4, 3, 1, 0.0, 1.0);  // SIMPLE..BSCALE, END at 7
  ASSERT_NE(image, nullptr);
  FITSHeader& header = image->header;

  const int32_t exposure = PrepareFITSKeywordCard(&header, "EXPTIME");
  EXPECT_EQ(exposure, 7);
  ASSERT_TRUE(PutRealCard(&header, exposure, "EXPTIME", 2.5));
  EXPECT_EQ(Card("END"), std::string(header[8]));

  // The existing card is reused and blanked, so no old comment shows through.
  ASSERT_TRUE(SetFITSCard(&header, exposure, Card("EXPTIME = 1 / an old comment that is long").c_str()));
  EXPECT_EQ(PrepareFITSKeywordCard(&header, "EXPTIME"), exposure);
  EXPECT_EQ(std::string(header[exposure]), Card(""));
  ASSERT_TRUE(PutRealCard(&header, exposure, "EXPTIME", 2.5));

  // "NAXIS" removes the NAXIS card only; every EXPTIME card goes; the count stays.
  ASSERT_TRUE(SetFITSCard(&header, 9, Card("EXPTIME = 3").c_str()));
  const int32_t cards = CountFITSCards(header);
  RemoveFITSKeyword(header, "NAXIS");
  RemoveFITSKeyword(header, "EXPTIME");
  EXPECT_EQ(CountFITSCards(header), cards);
  EXPECT_EQ(std::string(header[2], 8), "NAXIS1  ");
  EXPECT_EQ(std::string(header[6]), Card("END"));
  EXPECT_EQ(LastUsedFITSCard(header), 6);

  // A header without END takes the card after its last used one.
  RemoveFITSKeyword(header, "END");
  EXPECT_EQ(PrepareFITSKeywordCard(&header, "FILTER"), 6);
  FreeFITSImage(image);
}

TEST(FITSHeaderEdit, PlacingACardInAFullRecordGrowsTheHeader) {
  FITSHeader header = nullptr;
  for (int32_t i = 0; i < 35; ++i) ASSERT_TRUE(PutIntegerCard(&header, i, "COUNT", i));
  ASSERT_TRUE(PutKeywordCard(&header, 35, "END"));
  ASSERT_EQ(CountFITSCards(header), 36);
  EXPECT_EQ(PrepareFITSKeywordCard(&header, "EXPTIME"), 35);
  EXPECT_EQ(CountFITSCards(header), 72);
  EXPECT_EQ(std::string(header[36]), Card("END"));
  FreeFITSHeader(header);
}

}  // namespace
}  // namespace quillet
