// FITS header cards: layout of built cards, value parsing, growth and lookup.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "fits_test_support.h"
#include "image/fits_image.h"

namespace quillet {
namespace {

using testing::Card;
using testing::ExpectCleanAllocationFailures;

// Columns first..last (1-based, inclusive) of a card.
std::string Columns(const char* card, int first, int last) { return std::string(card + first - 1, last - first + 1); }

// BuildStandardHeader fills one 36-card record. SIMPLE through BSCALE take cards 0 to 7 and END
// takes card 8. Every value sits in a field ending at column 30, and the slash is in column 32.
TEST(FITSHeader, StandardHeaderCardLayout) {
  FITSHeader header = nullptr;
  ASSERT_TRUE(BuildStandardHeader(&header, -32, 3, 320, 240, 1, 0.0, 1.0));
  // A header holds whole records of 36 cards, so nine used cards still give a count of 36.
  ASSERT_EQ(CountFITSCards(header), 36);
  const char* expected[] = {
      "SIMPLE  =                    T /",
      "BITPIX  =                  -32 /",
      "NAXIS   =                    3 /",
      "NAXIS1  =                  320 /",
      "NAXIS2  =                  240 /",
      "NAXIS3  =                    1 /",
      "BZERO   = +0.0000000000000E+00 /",
      "BSCALE  = +1.0000000000000E+00 /",
      "END",
  };
  for (int i = 0; i < 9; ++i) EXPECT_EQ(std::string(header[i]), Card(expected[i])) << "card " << i;
  // Cards after END are all spaces, so nothing left in the record can pass for a keyword.
  for (int i = 9; i < 36; ++i) EXPECT_EQ(std::string(header[i]), std::string(80, ' ')) << "card " << i;
  FreeFITSHeader(header);
}

// The NAXISn cards follow naxis and not the extents passed in. With naxis 2, the third extent of 3
// writes no NAXIS3 card, and naxis 0 writes no NAXISn card at all.
TEST(FITSHeader, StandardHeaderWritesOnlyTheAxesNaxisAsksFor) {
  struct Case {
    int32_t naxis;
    const char* keywords;  // first 8 columns of cards 2.. up to END
  } cases[] = {
      {0, "NAXIS   BZERO   BSCALE  END     "},
      {2, "NAXIS   NAXIS1  NAXIS2  BZERO   BSCALE  END     "},
      {3, "NAXIS   NAXIS1  NAXIS2  NAXIS3  BZERO   BSCALE  END     "},
  };
  for (const Case& c : cases) {
    FITSHeader header = nullptr;
    ASSERT_TRUE(BuildStandardHeader(&header, 16, c.naxis, 10, 20, 3, 0.0, 1.0));
    std::string keywords;
    // This joins the 8-column keyword fields from card 2 until they are as long as the expected
    // string. For naxis 0 that is 32 characters, so it reads cards 2 to 5.
    for (int i = 2; keywords.size() < std::strlen(c.keywords); ++i) keywords += Columns(header[i], 1, 8);
    EXPECT_EQ(keywords, c.keywords) << "naxis " << c.naxis;
    FreeFITSHeader(header);
  }
}

TEST(FITSHeader, ValueFormats) {
  struct Case {
    const char* what;
    std::string card;
    const char* columns1to32;
  };
  FITSHeader header = nullptr;
  // The return values go unchecked here; each call builds on the header the previous one grew.
  PutRealCard(&header, 0, "BZERO", -32768.0);
  PutRealCard(&header, 1, "BSCALE", 1e-300);
  PutRealCard(&header, 2, "X", 1.5e200);
  PutIntegerCard(&header, 3, "BITPIX", INT32_MIN);
  PutLogicalCard(&header, 4, "SIMPLE", 0);
  // PutLogicalCard writes T only for exactly 1, so 2 gives F.
  PutLogicalCard(&header, 5, "SIMPLE", 2);  // only 1 is true
  PutKeywordCard(&header, 6, "LONGKEYWORD");
  Case cases[] = {
      {"negative real", header[0], "BZERO   = -3.2768000000000E+04 /"},
      {"three-digit exponent widens the field", header[1], "BSCALE  = +1.0000000000000E-300 "},
      {"large real", header[2], "X       = +1.5000000000000E+200 "},
      {"most negative integer", header[3], "BITPIX  =          -2147483648 /"},
      {"false", header[4], "SIMPLE  =                    F /"},
      {"anything but 1 is false", header[5], "SIMPLE  =                    F /"},
      {"keyword cut to 8 columns", header[6], "LONGKEYW                        "},
  };
  // c.card is a std::string copied from the header card, so it stays valid after the header is
  // freed below.
  for (const Case& c : cases) EXPECT_EQ(c.card.substr(0, 32), c.columns1to32) << c.what;
  // The three-digit exponent makes the value 21 characters long, filling columns 11 to 31. The
  // slash therefore moves right, from column 32 to column 33.
  EXPECT_EQ(std::string(header[1]).substr(32, 2), "/ ");
  FreeFITSHeader(header);
}

// PutIntegerCard on an occupied card replaces only the value field and leaves the comment after
// the slash in place.
TEST(FITSHeader, RewritingAValueKeepsTheComment) {
  FITSHeader header = nullptr;
  ASSERT_TRUE(SetFITSCard(&header, 3, Card("NAXIS1  =                  512 / number of columns").c_str()));
  ASSERT_TRUE(PutIntegerCard(&header, 3, "NAXIS1", 256));
  EXPECT_EQ(std::string(header[3]), Card("NAXIS1  =                  256 / number of columns"));
  // Index 29 is column 30.
  EXPECT_EQ(header[3][29], '6');  // value ends in column 30
  EXPECT_EQ(header[3][31], '/');  // slash in column 32
  FreeFITSHeader(header);
}

TEST(FITSHeader, SetCardGrowsByWholeRecordsAndCopiesOnlyTheText) {
  FITSHeader header = nullptr;
  // Growing a null header creates the first record of 36 blank cards.
  ASSERT_TRUE(GrowFITSHeader(&header));
  ASSERT_EQ(CountFITSCards(header), 36);
  // Index 40 lies past 36 cards, so the header grows to 72, the next whole record that holds it.
  ASSERT_TRUE(SetFITSCard(&header, 40, "HISTORY hello"));
  ASSERT_EQ(CountFITSCards(header), 72);
  for (int i = 0; i < 72; ++i)
    EXPECT_EQ(std::string(header[i]), i == 40 ? Card("HISTORY hello") : std::string(80, ' ')) << i;
  EXPECT_EQ(GetFITSCard(header, 71), header[71]);
  EXPECT_EQ(GetFITSCard(header, 72), nullptr);
  // GetFITSCard returns a card only for indexes 0 to count-1, and nullptr outside that range.
  EXPECT_EQ(GetFITSCard(header, -1), nullptr);
  // Overwriting with a short text leaves the rest of the card as it was.
  ASSERT_TRUE(SetFITSCard(&header, 40, "COMMENT"));
  // SetFITSCard copies only the characters of its text. "COMMENT" overwrote the seven characters
  // of "HISTORY" and left " hello".
  EXPECT_EQ(std::string(header[40]), Card("COMMENT hello"));
  // A text longer than a card stops at 80 characters.
  ASSERT_TRUE(SetFITSCard(&header, 41, std::string(100, 'x').c_str()));
  // Cards stop at 80 characters and are NUL-terminated there.
  EXPECT_EQ(std::strlen(header[41]), 80u);
  FreeFITSHeader(header);
}

// FindFITSCard starts its search at *index and sets *index only on success.
TEST(FITSHeader, FindAndMatch) {
  FITSHeader header = nullptr;
  ASSERT_TRUE(BuildStandardHeader(&header, 16, 3, 1, 2, 3, 0.0, 1.0));
  int32_t index = 0;
  EXPECT_TRUE(FindFITSCard(header, "NAXIS1", &index));
  EXPECT_EQ(index, 3);
  index = 4;
  // Starting at 4 skips NAXIS1 at card 3, and the failed search leaves index at 4.
  EXPECT_FALSE(FindFITSCard(header, "NAXIS1", &index));
  EXPECT_EQ(index, 4);
  index = 0;
  EXPECT_FALSE(FindFITSCard(header, "DATE-OBS", &index));
  EXPECT_EQ(index, 0);
  // MatchFITSKeyword compares only as many columns as the keyword has. "NAXIS" is a prefix of
  // "NAXIS1", while the space-padded "NAXIS   " matches only the NAXIS card.
  EXPECT_TRUE(MatchFITSKeyword(header[3], "NAXIS"));
  EXPECT_FALSE(MatchFITSKeyword(header[3], "NAXIS   "));
  EXPECT_TRUE(MatchFITSKeyword(header[2], "NAXIS   "));
  FreeFITSHeader(header);
}

// GetCardInteger reads from column 11, skips leading spaces, and takes a sign only directly before
// digits. It stops at the first non-digit, so "3.9" gives 3. With no digits it returns 0. Overflow
// clamps to INT32_MAX or INT32_MIN.
TEST(FITSHeader, CardIntegerParsing) {
  struct Case {
    const char* value;  // from column 11
    int32_t expected;
  } cases[] = {
      {"                 512 / comment", 512},
      {"-16", -16},
      {"+7", 7},
      {"  12abc", 12},
      {"  3.9", 3},
      {"", 0},
      {"   T", 0},
      {"- 5", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"99999999999999999999999999999999999999999999999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999999999999999999999999999999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(GetCardInteger(Card(std::string("KEYWORD = ") + c.value).c_str()), c.expected) << c.value;
  // A text shorter than 11 columns has no value field and yields 0.
  EXPECT_EQ(GetCardInteger("SHORT"), 0);  // no column 11 at all
}

// GetCardReal reads only decimal forms. A leading or trailing point is accepted, and an exponent
// counts only when it has digits. It does not read hexadecimal, inf, nan or D exponents. Overflow
// gives ±HUGE_VAL, underflow gives 0, and the 70-digit input is read in full.
TEST(FITSHeader, CardRealParsing) {
  struct Case {
    const char* value;
    double expected;
  } cases[] = {
      {"+1.0000000000000E+00 /", 1.0},
      {"-3.2768000000000E+04 /", -32768.0},
      {"               32768", 32768.0},
      {"0.5", 0.5},
      {".25", 0.25},
      {"-2.", -2.0},
      {"1e3", 1000.0},
      {"1E", 1.0},      // an exponent without digits is not part of the number
      {"1E+", 1.0},
      {"0x10", 0.0},    // no hexadecimal: reading stops at the x
      {"inf", 0.0},
      {"nan", 0.0},
      {"T", 0.0},
      {"", 0.0},
      {"1.5D3", 1.5},   // Fortran exponents are not read
      {"1E999", HUGE_VAL},
      {"-1E999", -HUGE_VAL},
      {"1E-999", 0.0},
      {"00000000000000000000000000000000000000000000000000000000000000000001", 1.0},
      {"1234567890123456789012345678901234567890123456789012345678901234567890", 1.2345678901234568e69},
  };
  for (const Case& c : cases) EXPECT_EQ(GetCardReal(Card(std::string("KEYWORD = ") + c.value).c_str()), c.expected) << c.value;
}

TEST(FITSHeader, RealCardsMatchPrintfAndReadBack) {
  // The C library's "%+20.13E" (in the C locale the tests run in) is the reference
  // for the bytes; the card carries 14 significant digits, so reading it back comes
  // within half a unit of the 14th digit.
  double values[] = {0.0, -0.0, 1.0, -32768.0, 0.1, 1.0 / 3.0, 6.02214076e23, -1e-300, 9.99999999999995e99, 5e-324};
  for (double value : values) {
    FITSHeader header = nullptr;
    ASSERT_TRUE(PutRealCard(&header, 0, "BSCALE", value));
    char expected[64];
    std::snprintf(expected, sizeof expected, "BSCALE  = %+20.13E /", value);
    EXPECT_EQ(std::string(header[0]).substr(0, std::strlen(expected)), expected);
    // The tolerance is |value| × 5e-14, so the zeros must read back exactly.
    EXPECT_NEAR(GetCardReal(header[0]), value, std::fabs(value) * 5e-14) << expected;
    FreeFITSHeader(header);
  }
}

// ParseFITSKeywords reads every card, including those after END, and a later card overwrites an
// earlier one. Keywords match exactly, so NAXIS10 leaves naxis1 alone. Fields with no card keep
// their previous values.
TEST(FITSHeader, ParseKeywordsLaterCardWinsAndMissingKeepsValue) {
  FITSHeader header = nullptr;
  int32_t i = 0;
  PutIntegerCard(&header, i++, "BITPIX", 16);
  PutIntegerCard(&header, i++, "NAXIS", 2);
  PutIntegerCard(&header, i++, "NAXIS1", 100);
  PutIntegerCard(&header, i++, "NAXIS10", 7);  // not NAXIS1
  PutRealCard(&header, i++, "BZERO", 32768.0);
  PutKeywordCard(&header, i++, "END");
  PutIntegerCard(&header, i++, "NAXIS1", 200);  // after END, still read
  // These fields are preset so the test can show that missing NAXIS2, NAXIS3 and BSCALE cards
  // leave them unchanged.
  FITSImage image{};
  image.naxis2 = 55;
  image.naxis3 = 4;
  image.bscale = 2.5;
  ParseFITSKeywords(header, &image);
  EXPECT_EQ(image.bitpix, 16);
  EXPECT_EQ(image.naxis, 2);
  EXPECT_EQ(image.naxis1, 200);
  EXPECT_EQ(image.naxis2, 55);
  EXPECT_EQ(image.naxis3, 4);
  EXPECT_EQ(image.bzero, 32768.0);
  EXPECT_EQ(image.bscale, 2.5);
  FreeFITSHeader(header);
}

TEST(FITSHeader, CopyHoldsExactlyTheSourceCards) {
  FITSHeader header = nullptr;
  ASSERT_TRUE(SetFITSCard(&header, 50, "COMMENT x"));
  FITSHeader copy = CopyFITSHeader(header);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(CountFITSCards(copy), 72);
  for (int i = 0; i < 72; ++i) {
    // Each copied card has its own storage with the same text.
    EXPECT_NE(copy[i], header[i]);
    EXPECT_STREQ(copy[i], header[i]);
  }
  FreeFITSHeader(copy);
  FreeFITSHeader(header);
}

TEST(FITSHeader, AllocationFailuresLeaveNothingBehind) {
  ExpectCleanAllocationFailures([] {
    FITSHeader header = nullptr;
    if (!BuildStandardHeader(&header, -32, 3, 4, 4, 1, 0.0, 1.0)) {
      // A failed build can still leave a non-null header, and FreeFITSHeader releases it.
      FreeFITSHeader(header);  // what a caller does with a half-built header
      return false;
    }
    FreeFITSHeader(header);
    return true;
  });
  FITSHeader source = nullptr;
  ASSERT_TRUE(SetFITSCard(&source, 40, "X"));
  ExpectCleanAllocationFailures([source] {
    FITSHeader copy = CopyFITSHeader(source);
    FreeFITSHeader(copy);
    return copy != nullptr;
  });
  // A failed growth keeps the old header as it was.
  FITSHeader before = source;
  // Each countdown from 0 to 36 makes growth from 72 cards fail at a different allocation. Every
  // time, the header pointer and its 72 cards must come through unchanged.
  for (long n = 0; n < 37; ++n) {
    SetAllocationFailureCountdown(n);
    EXPECT_FALSE(GrowFITSHeader(&source));
    SetAllocationFailureCountdown(-1);
    EXPECT_EQ(source, before);
    EXPECT_EQ(CountFITSCards(source), 72);
  }
  FreeFITSHeader(source);
}

}  // namespace
}  // namespace quillet
