// Editing a header by keyword: inserting, removing and placing cards (see
// fits_image.h).  The header keeps its whole number of records: a removed card
// leaves a blank one at the end, an inserted one may grow it by a record.
#include <cstring>

#include "image/fits_image.h"

namespace quillet {

namespace {

constexpr const char* kEndKeyword = "END     ";

bool IsBlankCard(const char* card) {
  for (int i = 0; i < kFITSCardLength; ++i)
    if (card[i] != ' ') return false;
  return true;
}

// The keyword blank-filled to 8 columns, so that it matches whole keywords only.
void PadKeyword(const char* keyword, char padded[9]) {
  std::memset(padded, ' ', 8);
  std::memcpy(padded, keyword, strnlen(keyword, 8));
  padded[8] = '\0';
}

}  // namespace

int32_t LastUsedFITSCard(FITSHeader header) {
  int32_t last = -1;
  for (int32_t i = 0; header && header[i]; ++i)
    if (!IsBlankCard(header[i])) last = i;
  return last;
}

bool InsertBlankFITSCard(FITSHeader* header, int32_t index) {
  const int32_t last = LastUsedFITSCard(*header);
  if (!SetFITSCard(header, last + 1, "")) return false;
  for (int32_t i = last; i >= index; --i) std::memcpy((*header)[i + 1], (*header)[i], kFITSCardLength);
  std::memset((*header)[index], ' ', kFITSCardLength);
  return true;
}

void RemoveFITSKeyword(FITSHeader header, const char* keyword) {
  if (!header) return;
  char padded[9];
  PadKeyword(keyword, padded);
  int32_t kept = 0;
  for (int32_t i = 0; header[i]; ++i) {
    if (MatchFITSKeyword(header[i], padded)) continue;
    if (kept != i) std::memcpy(header[kept], header[i], kFITSCardLength);
    ++kept;
  }
  for (; header[kept]; ++kept) std::memset(header[kept], ' ', kFITSCardLength);
}

int32_t PrepareFITSKeywordCard(FITSHeader* header, const char* keyword) {
  char padded[9];
  PadKeyword(keyword, padded);
  int32_t index = 0;
  if (FindFITSCard(*header, padded, &index)) {
    std::memset((*header)[index], ' ', kFITSCardLength);
    return index;
  }
  index = 0;
  if (!FindFITSCard(*header, kEndKeyword, &index)) index = LastUsedFITSCard(*header) + 1;
  return InsertBlankFITSCard(header, index) ? index : -1;
}

}  // namespace quillet
