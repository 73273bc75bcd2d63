// Header keywords of frames in calibration; see frame_header.h.
#include "process/frame_header.h"

#include <cstdio>
#include <cstring>

namespace quillet {
namespace {

// Cards the new standard header writes itself, or that would lie about the new data.
constexpr const char* kLayoutKeywords[] = {"SIMPLE  ", "BITPIX  ", "NAXIS",    "BZERO   ", "BSCALE  ",
                                           "BLANK   ", "EXTEND  ", "CHECKSUM", "DATASUM ", "END     "};
constexpr int kHistoryText = kFITSCardLength - 8;  // columns 9-80

const char* FindCard(FITSHeader header, const char* keyword) {
  char padded[9];
  std::snprintf(padded, sizeof padded, "%-8s", keyword);
  int32_t index = 0;
  return FindFITSCard(header, padded, &index) ? header[index] : nullptr;
}

bool IsLayoutCard(const char* card) {
  for (const char* keyword : kLayoutKeywords)
    if (MatchFITSKeyword(card, keyword)) return true;
  return false;
}

bool IsBlankCard(const char* card) {
  for (int i = 0; i < kFITSCardLength; ++i)
    if (card[i] != ' ') return false;
  return true;
}

// Holds the card's value column a number?  GetCardReal gives 0 for text as well.
bool HoldsNumber(const char* card) {
  if (std::strncmp(card + 8, "= ", 2) != 0) return false;
  for (int i = 10; i < kFITSCardLength; ++i) {
    const char c = card[i];
    if (c == ' ') continue;
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  }
  return false;
}

// The index of END, where new cards go in front of it.
int32_t EndIndex(FITSHeader header) {
  int32_t index = 0;
  return FindFITSCard(header, "END     ", &index) ? index : LastUsedFITSCard(header) + 1;
}

}  // namespace

bool FindHeaderReal(FITSHeader header, const char* keyword, double* value) {
  const char* card = FindCard(header, keyword);
  if (!card || !HoldsNumber(card)) return false;
  *value = GetCardReal(card);
  return true;
}

bool FindHeaderString(FITSHeader header, const char* keyword, char* text, std::size_t capacity) {
  const char* card = FindCard(header, keyword);
  return card && GetCardString(card, text, static_cast<int32_t>(capacity));
}

bool SetHeaderInteger(FITSHeader* header, const char* keyword, int32_t value) {
  const int32_t index = PrepareFITSKeywordCard(header, keyword);
  return index >= 0 && PutIntegerCard(header, index, keyword, value);
}

bool SetHeaderReal(FITSHeader* header, const char* keyword, double value) {
  const int32_t index = PrepareFITSKeywordCard(header, keyword);
  return index >= 0 && PutRealCard(header, index, keyword, value);
}

bool SetHeaderString(FITSHeader* header, const char* keyword, const char* value) {
  const int32_t index = PrepareFITSKeywordCard(header, keyword);
  return index >= 0 && PutStringCard(header, index, keyword, value);
}

bool AddHeaderHistory(FITSHeader* header, const char* text) {
  std::size_t length = std::strlen(text), done = 0;
  do {
    const std::size_t part = length - done < kHistoryText ? length - done : kHistoryText;
    char card[kFITSCardLength + 1];
    std::snprintf(card, sizeof card, "HISTORY %.*s", static_cast<int>(part), text + done);
    const int32_t index = EndIndex(*header);
    if (!InsertBlankFITSCard(header, index) || !SetFITSCard(header, index, card)) return false;
    done += part;
  } while (done < length);
  return true;
}

bool MarkFloatSamples(FITSImage* frame) {
  frame->bitpix = -32;
  frame->bzero = 0.0;
  frame->bscale = 1.0;
  return SetHeaderInteger(&frame->header, "BITPIX", -32) && SetHeaderReal(&frame->header, "BZERO", 0.0) &&
         SetHeaderReal(&frame->header, "BSCALE", 1.0);
}

FITSImage* NewFloatFrameFrom(const FITSImage* source, int32_t planes) {
  FITSImage* frame = CreateFITSImage(-32, planes > 1 ? 3 : 2, source->naxis1, source->naxis2, planes, 0.0, 1.0);
  if (!frame) return nullptr;
  for (FITSHeader slot = source->header; slot && *slot; ++slot) {
    if (IsLayoutCard(*slot) || IsBlankCard(*slot)) continue;
    const int32_t index = EndIndex(frame->header);
    if (!InsertBlankFITSCard(&frame->header, index) || !SetFITSCard(&frame->header, index, *slot)) {
      FreeFITSImage(frame);
      return nullptr;
    }
  }
  return frame;
}

}  // namespace quillet
