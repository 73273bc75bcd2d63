// FITS header cards: growth by whole records, copying, lookup, and the card-image
// builders and parsers.  Numbers are formatted and parsed without the C locale, so
// that a desktop locale with a decimal comma can't change the bytes of a card.
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/memory.h"
#include "image/fits_image.h"

namespace quillet {

namespace {

constexpr int kValueColumn = 10;  // values start in column 11
constexpr int kValueWidth = 20;   // columns 11-30

FITSCard NewBlankCard() {
  FITSCard card = AllocateElements<char>(kFITSCardLength + 1);
  if (card) std::memset(card, ' ', kFITSCardLength);
  return card;
}

// Characters of the card image a builder produced: the keyword in columns 1-8 and,
// for value cards, "= ", the value and " /".  Large enough for the widest real.
struct CardImage {
  char text[kFITSCardLength + 1];
  int length;
};

void AppendText(CardImage* image, const char* text, int length) {
  if (length > kFITSCardLength - image->length) length = kFITSCardLength - image->length;
  std::memcpy(image->text + image->length, text, length);
  image->length += length;
  image->text[image->length] = '\0';
}

CardImage KeywordImage(const char* keyword) {
  CardImage image{};
  char padded[8];
  std::memset(padded, ' ', sizeof padded);
  std::size_t length = strnlen(keyword, sizeof padded);
  std::memcpy(padded, keyword, length);
  AppendText(&image, padded, sizeof padded);
  return image;
}

// "= ", `value` right-justified in 20 columns (a longer value extends the field),
// and " /".
void AppendValue(CardImage* image, const char* value, int length) {
  AppendText(image, "= ", 2);
  static const char kBlanks[kValueWidth + 1] = "                    ";
  if (length < kValueWidth) AppendText(image, kBlanks, kValueWidth - length);
  AppendText(image, value, length);
  AppendText(image, " /", 2);
}

// A real in the form of printf's "%+.13E": sign, one digit, point, 13 digits, "E",
// the exponent's sign and at least two digits.
int FormatReal(double value, char* text, int capacity) {
  text[0] = std::signbit(value) ? '-' : '+';
  auto result = std::to_chars(text + 1, text + capacity, std::fabs(value), std::chars_format::scientific, 13);
  int length = static_cast<int>(result.ptr - text);
  for (int i = 1; i < length; ++i)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  return length;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text from column 11 to the end of the card (at most column 80), or nullptr
// when the card is shorter than 10 characters.
const char* ValueText(const char* card, int* length) {
  if (strnlen(card, kValueColumn) < static_cast<std::size_t>(kValueColumn)) return nullptr;
  *length = static_cast<int>(strnlen(card + kValueColumn, kFITSCardLength - kValueColumn));
  return card + kValueColumn;
}

}  // namespace

bool GrowFITSHeader(FITSHeader* header) {
  int32_t count = CountFITSCards(*header);
  FITSHeader grown = AllocateElements<FITSCard>(static_cast<std::size_t>(count) + kFITSCardsPerRecord + 1);
  if (!grown) return false;
  for (int i = 0; i < kFITSCardsPerRecord; ++i) {
    grown[count + i] = NewBlankCard();
    if (!grown[count + i]) {
      for (int j = 0; j < i; ++j) FreeMemory(grown[count + j]);
      FreeMemory(grown);
      return false;
    }
  }
  // Only the references move; the old cards are kept as they are.
  if (count > 0) std::memcpy(grown, *header, sizeof(FITSCard) * count);
  FreeMemory(*header);
  *header = grown;
  return true;
}

void FreeFITSHeader(FITSHeader header) {
  if (!header) return;
  for (FITSHeader slot = header; *slot; ++slot) FreeMemory(*slot);
  FreeMemory(header);
}

FITSHeader CopyFITSHeader(FITSHeader header) {
  if (!header) return nullptr;
  int32_t count = CountFITSCards(header);
  FITSHeader copy = AllocateElements<FITSCard>(static_cast<std::size_t>(count) + 1);
  if (!copy) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    copy[i] = AllocateElements<char>(kFITSCardLength + 1);
    if (!copy[i]) {
      FreeFITSHeader(copy);
      return nullptr;
    }
    std::memcpy(copy[i], header[i], kFITSCardLength);
  }
  return copy;
}

int32_t CountFITSCards(FITSHeader header) {
  int32_t count = 0;
  if (header)
    while (header[count]) ++count;
  return count;
}

FITSCard GetFITSCard(FITSHeader header, int32_t index) {
  if (!header || index < 0) return nullptr;
  for (int32_t i = 0; i < index; ++i)
    if (!header[i]) return nullptr;
  return header[index];
}

bool MatchFITSKeyword(const char* card, const char* keyword) {
  return std::strncmp(card, keyword, std::strlen(keyword)) == 0;
}

bool FindFITSCard(FITSHeader header, const char* keyword, int32_t* index) {
  if (!header || *index < 0) return false;
  int32_t count = CountFITSCards(header);
  for (int32_t i = *index; i < count; ++i) {
    if (MatchFITSKeyword(header[i], keyword)) {
      *index = i;
      return true;
    }
  }
  return false;
}

bool SetFITSCard(FITSHeader* header, int32_t index, const char* text) {
  if (index < 0) return false;
  while (CountFITSCards(*header) <= index)
    if (!GrowFITSHeader(header)) return false;
  std::memcpy((*header)[index], text, strnlen(text, kFITSCardLength));
  return true;
}

int64_t GetCardLongInteger(const char* card) {
  int length = 0;
  const char* text = ValueText(card, &length);
  if (!text) return 0;
  int i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a magnitude and saturate, so that a long digit string can't overflow.
  constexpr uint64_t kLimit = uint64_t{INT64_MAX} + 1;
  uint64_t magnitude = 0;
  for (; i < length && IsDigit(text[i]); ++i) {
    magnitude = magnitude > kLimit / 10 ? kLimit : magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  if (negative) return magnitude == kLimit ? INT64_MIN : -static_cast<int64_t>(magnitude);
  return magnitude > uint64_t{INT64_MAX} ? INT64_MAX : static_cast<int64_t>(magnitude);
}

int32_t GetCardInteger(const char* card) {
  const int64_t value = GetCardLongInteger(card);
  return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
}

double GetCardReal(const char* card) {
  int length = 0;
  const char* text = ValueText(card, &length);
  if (!text) return 0.0;
  int i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Find the extent of digits [. digits] [E [sign] digits] and hand exactly that to
  // from_chars, which accepts no sign of its own and no hexadecimal in this form.
  int start = i, digits = 0;
  for (; i < length && IsDigit(text[i]); ++i) ++digits;
  if (i < length && text[i] == '.')
    for (++i; i < length && IsDigit(text[i]); ++i) ++digits;
  if (digits == 0) return 0.0;
  if (i < length && (text[i] == 'E' || text[i] == 'e')) {
    int exponent = i + 1;
    if (exponent < length && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < length && IsDigit(text[exponent])) {
      for (i = exponent; i < length && IsDigit(text[i]); ++i) {
      }
    }
  }
  double value = 0.0;
  auto result = std::from_chars(text + start, text + i, value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small gives zero, as strtod would.
    const char* exponent = std::strpbrk(text + start, "Ee");
    bool tiny = exponent && exponent < text + i && exponent[1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

bool GetCardString(const char* card, char* text, int32_t capacity) {
  if (capacity < 1) return false;
  text[0] = '\0';
  int length = 0;
  const char* value = ValueText(card, &length);
  if (!value) return false;
  int i = 0;
  while (i < length && IsBlank(value[i])) ++i;
  if (i == length || value[i] != '\'') return false;
  int32_t used = 0;
  for (++i; i < length; ++i) {
    if (value[i] == '\'') {
      if (i + 1 < length && value[i + 1] == '\'') {
        ++i;
      } else {
        break;
      }
    }
    if (used + 1 < capacity) text[used++] = value[i];
  }
  if (i == length) {  // no closing quote
    text[0] = '\0';
    return false;
  }
  while (used > 0 && text[used - 1] == ' ') --used;
  text[used] = '\0';
  return true;
}

bool PutKeywordCard(FITSHeader* header, int32_t index, const char* keyword) {
  CardImage image = KeywordImage(keyword);
  return SetFITSCard(header, index, image.text);
}

bool PutLogicalCard(FITSHeader* header, int32_t index, const char* keyword, int value) {
  CardImage image = KeywordImage(keyword);
  AppendValue(&image, value == 1 ? "T" : "F", 1);
  return SetFITSCard(header, index, image.text);
}

bool PutIntegerCard(FITSHeader* header, int32_t index, const char* keyword, int32_t value) {
  return PutLongIntegerCard(header, index, keyword, value);
}

bool PutLongIntegerCard(FITSHeader* header, int32_t index, const char* keyword, int64_t value) {
  char text[24];
  auto result = std::to_chars(text, text + sizeof text, value);
  CardImage image = KeywordImage(keyword);
  AppendValue(&image, text, static_cast<int>(result.ptr - text));
  return SetFITSCard(header, index, image.text);
}

bool PutRealCard(FITSHeader* header, int32_t index, const char* keyword, double value) {
  char text[40];
  int length = FormatReal(value, text, sizeof text);
  CardImage image = KeywordImage(keyword);
  AppendValue(&image, text, length);
  return SetFITSCard(header, index, image.text);
}

bool PutStringCard(FITSHeader* header, int32_t index, const char* keyword, const char* value) {
  // Room for the opening quote and the text: the closing quote and " /" follow
  // within the 80 columns.
  constexpr int kRoom = kFITSCardLength - kValueColumn - 1 - 2;
  constexpr int kShortestText = 8;
  char quoted[kFITSCardLength + 1];
  int length = 0;
  quoted[length++] = '\'';
  for (const char* c = value; *c && length < kRoom; ++c) {
    if (*c == '\'') {
      if (length + 2 > kRoom) break;
      quoted[length++] = '\'';
    }
    quoted[length++] = *c;
  }
  while (length < kShortestText + 1) quoted[length++] = ' ';
  quoted[length++] = '\'';
  CardImage image = KeywordImage(keyword);
  AppendText(&image, "= ", 2);
  AppendText(&image, quoted, length);
  static const char kBlanks[kValueWidth + 1] = "                    ";
  if (length < kValueWidth) AppendText(&image, kBlanks, kValueWidth - length);
  AppendText(&image, " /", 2);
  return SetFITSCard(header, index, image.text);
}

bool BuildStandardHeader(FITSHeader* header, int32_t bitpix, int32_t naxis, int32_t naxis1,
                         int32_t naxis2, int32_t naxis3, double bzero, double bscale) {
  int32_t index = 0;
  if (!PutLogicalCard(header, index++, "SIMPLE", 1)) return false;
  if (!PutIntegerCard(header, index++, "BITPIX", bitpix)) return false;
  if (!PutIntegerCard(header, index++, "NAXIS", naxis)) return false;
  if (naxis > 0 && !PutIntegerCard(header, index++, "NAXIS1", naxis1)) return false;
  if (naxis >= 2 && !PutIntegerCard(header, index++, "NAXIS2", naxis2)) return false;
  if (naxis > 2 && !PutIntegerCard(header, index++, "NAXIS3", naxis3)) return false;
  if (!PutRealCard(header, index++, "BZERO", bzero)) return false;
  if (!PutRealCard(header, index++, "BSCALE", bscale)) return false;
  return PutKeywordCard(header, index, "END");
}

void ParseFITSKeywords(FITSHeader header, FITSImage* image) {
  if (!header) return;
  // BLANK exists only through its card: a header without one has no BLANK.
  image->hasBlank = 0;
  for (FITSHeader slot = header; *slot; ++slot) {
    const char* card = *slot;
    if (MatchFITSKeyword(card, "BITPIX  ")) image->bitpix = GetCardInteger(card);
    else if (MatchFITSKeyword(card, "NAXIS   ")) image->naxis = GetCardInteger(card);
    else if (MatchFITSKeyword(card, "NAXIS1  ")) image->naxis1 = GetCardInteger(card);
    else if (MatchFITSKeyword(card, "NAXIS2  ")) image->naxis2 = GetCardInteger(card);
    else if (MatchFITSKeyword(card, "NAXIS3  ")) image->naxis3 = GetCardInteger(card);
    else if (MatchFITSKeyword(card, "BZERO   ")) image->bzero = GetCardReal(card);
    else if (MatchFITSKeyword(card, "BSCALE  ")) image->bscale = GetCardReal(card);
    else if (MatchFITSKeyword(card, "BLANK   ")) {
      image->hasBlank = 1;
      image->blank = GetCardLongInteger(card);
    }
  }
}

}  // namespace quillet
