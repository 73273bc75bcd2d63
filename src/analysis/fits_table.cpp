// FITS binary tables for the plate solver's engine; see fits_table.h.
#include "analysis/fits_table.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "image/fits_file.h"
#include "image/fits_image.h"

namespace quillet {
namespace {

// The card of `keyword` (compared over all 8 columns, so "NAXIS1" is not
// "NAXIS10"), or nullptr.
const char* FindCard(FITSHeader header, const char* keyword) {
  char padded[9];
  std::snprintf(padded, sizeof padded, "%-8.8s", keyword);
  int32_t index = 0;
  return FindFITSCard(header, padded, &index) ? header[index] : nullptr;
}

long long CardInteger(FITSHeader header, const char* keyword, long long otherwise) {
  const char* card = FindCard(header, keyword);
  return card ? GetCardInteger(card) : otherwise;
}

std::string CardString(FITSHeader header, const char* keyword) {
  const char* card = FindCard(header, keyword);
  char text[72];
  return card && GetCardString(card, text, sizeof text) ? std::string(text) : std::string();
}

// Bytes of the data unit the header describes, fill not included; -1 when its
// numbers are out of range.
long long DataBytes(FITSHeader header) {
  const long long axes = CardInteger(header, "NAXIS", 0);
  if (axes < 0 || axes > 999) return -1;
  if (axes == 0) return 0;
  long long count = 1;
  for (long long i = 1; i <= axes; ++i) {
    char keyword[9];
    std::snprintf(keyword, sizeof keyword, "NAXIS%lld", i);
    const long long length = CardInteger(header, keyword, 0);
    if (length < 0 || (length > 0 && count > (1LL << 40) / length)) return -1;
    count *= length;
  }
  const long long bitpix = CardInteger(header, "BITPIX", 8);
  const long long bytes = (bitpix < 0 ? -bitpix : bitpix) / 8;
  return bytes * CardInteger(header, "GCOUNT", 1) * (CardInteger(header, "PCOUNT", 0) + count);
}

long long Padded(long long bytes) { return (bytes + kFITSRecordLength - 1) / kFITSRecordLength * kFITSRecordLength; }

void PutBigEndian(unsigned char* out, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = static_cast<unsigned char>(bits & 0xFF);
}

uint64_t GetBigEndian(const unsigned char* in, int bytes) {
  uint64_t bits = 0;
  for (int i = 0; i < bytes; ++i) bits = bits << 8 | in[i];
  return bits;
}

// The value of a scalar column of type `code` at `in`.
double DecodeValue(char code, const unsigned char* in) {
  switch (code) {
    case 'D': {
      const uint64_t bits = GetBigEndian(in, 8);
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 'E': {
      const uint32_t bits = static_cast<uint32_t>(GetBigEndian(in, 4));
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 'K': return static_cast<double>(static_cast<int64_t>(GetBigEndian(in, 8)));
    case 'J': return static_cast<int32_t>(GetBigEndian(in, 4));
    case 'I': return static_cast<int16_t>(GetBigEndian(in, 2));
    default: return in[0];  // 'B'
  }
}

struct ColumnLayout {
  std::string name;
  long long offset = 0;  // byte offset within a row
  long long repeat = 1;
  char code = 0;
};

// Bytes one element of a column type takes; 0 for types this reader skips over
// by their width only.
int ElementBytes(char code) {
  switch (code) {
    case 'L': case 'X': case 'B': case 'A': return 1;
    case 'I': return 2;
    case 'J': case 'E': return 4;
    case 'K': case 'D': case 'C': case 'P': return 8;
    case 'M': case 'Q': return 16;
    default: return -1;
  }
}

// The layout of every column from TFORMn, or false when one can't be understood.
bool ReadLayout(FITSHeader header, std::vector<ColumnLayout>* layout, long long rowBytes) {
  const long long fields = CardInteger(header, "TFIELDS", -1);
  if (fields < 0 || fields > 999) return false;
  long long offset = 0;
  for (long long i = 1; i <= fields; ++i) {
    char keyword[9];
    std::snprintf(keyword, sizeof keyword, "TFORM%lld", i);
    const std::string form = CardString(header, keyword);
    size_t at = 0;
    long long repeat = 0;
    while (at < form.size() && form[at] >= '0' && form[at] <= '9' && repeat < 1000000) repeat = repeat * 10 + (form[at++] - '0');
    if (at == 0) repeat = 1;
    if (at >= form.size()) return false;
    const char code = form[at];
    const int bytes = ElementBytes(code);
    if (bytes < 0) return false;
    std::snprintf(keyword, sizeof keyword, "TTYPE%lld", i);
    ColumnLayout column;
    column.name = CardString(header, keyword);
    column.offset = offset;
    column.repeat = repeat;
    column.code = code;
    layout->push_back(column);
    offset += code == 'X' ? (repeat + 7) / 8 : repeat * bytes;
  }
  return offset <= rowBytes;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool ReadTable(std::FILE* stream, long long fileBytes, const std::vector<std::string>& names,
               std::vector<TableColumn>* columns) {
  FITSHeader primary = nullptr;
  if (!ReadFITSHeader(stream, &primary)) return false;
  const long long primaryBytes = DataBytes(primary);
  FreeFITSHeader(primary);
  if (primaryBytes < 0 || std::fseek(stream, static_cast<long>(Padded(primaryBytes)), SEEK_CUR) != 0) return false;
  FITSHeader header = nullptr;
  if (!ReadFITSHeader(stream, &header)) return false;
  struct Release {
    FITSHeader header;
    ~Release() { FreeFITSHeader(header); }
  } release{header};
  if (CardString(header, "XTENSION") != "BINTABLE" || CardInteger(header, "NAXIS", 0) != 2) return false;
  const long long rowBytes = CardInteger(header, "NAXIS1", -1), rows = CardInteger(header, "NAXIS2", -1);
  const long long start = std::ftell(stream);
  if (rowBytes < 0 || rows < 0 || (rowBytes > 0 && rows > (fileBytes - start) / rowBytes)) return false;
  std::vector<ColumnLayout> layout;
  if (!ReadLayout(header, &layout, rowBytes)) return false;
  std::vector<const ColumnLayout*> wanted;
  for (const std::string& name : names) {
    const ColumnLayout* found = nullptr;
    for (const ColumnLayout& column : layout)
      if (SameName(column.name, name) && column.repeat == 1 && std::strchr("DEKJIB", column.code)) found = &column;
    if (!found) return false;
    wanted.push_back(found);
  }
  columns->assign(names.size(), TableColumn{});
  for (size_t i = 0; i < names.size(); ++i) {
    (*columns)[i].name = names[i];
    (*columns)[i].values.reserve(static_cast<size_t>(rows));
  }
  std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
  for (long long r = 0; r < rows; ++r) {
    if (rowBytes > 0 && std::fread(row.data(), 1, row.size(), stream) != row.size()) return false;
    for (size_t i = 0; i < wanted.size(); ++i)
      (*columns)[i].values.push_back(DecodeValue(wanted[i]->code, row.data() + wanted[i]->offset));
  }
  return true;
}

}  // namespace

bool WriteFITSTable(const char* path, const std::vector<TableColumn>& columns) {
  const size_t rows = columns.empty() ? 0 : columns[0].values.size();
  for (const TableColumn& column : columns)
    if (column.values.size() != rows) return false;
  FITSHeader primary = nullptr, table = nullptr;
  int32_t p = 0, t = 0;
  bool built = PutLogicalCard(&primary, p++, "SIMPLE", 1) && PutIntegerCard(&primary, p++, "BITPIX", 8) &&
               PutIntegerCard(&primary, p++, "NAXIS", 0) && PutLogicalCard(&primary, p++, "EXTEND", 1) &&
               PutKeywordCard(&primary, p++, "END");
  built = built && PutStringCard(&table, t++, "XTENSION", "BINTABLE") && PutIntegerCard(&table, t++, "BITPIX", 8) &&
          PutIntegerCard(&table, t++, "NAXIS", 2) &&
          PutIntegerCard(&table, t++, "NAXIS1", static_cast<int32_t>(8 * columns.size())) &&
          PutIntegerCard(&table, t++, "NAXIS2", static_cast<int32_t>(rows)) &&
          PutIntegerCard(&table, t++, "PCOUNT", 0) && PutIntegerCard(&table, t++, "GCOUNT", 1) &&
          PutIntegerCard(&table, t++, "TFIELDS", static_cast<int32_t>(columns.size()));
  for (size_t i = 0; built && i < columns.size(); ++i) {
    char keyword[9];
    std::snprintf(keyword, sizeof keyword, "TTYPE%zu", i + 1);
    built = PutStringCard(&table, t++, keyword, columns[i].name.c_str());
    std::snprintf(keyword, sizeof keyword, "TFORM%zu", i + 1);
    built = built && PutStringCard(&table, t++, keyword, "D");
  }
  built = built && PutKeywordCard(&table, t++, "END");
  std::FILE* stream = built ? std::fopen(path, "wb") : nullptr;
  bool written = stream && WriteFITSHeader(stream, primary) && WriteFITSHeader(stream, table);
  std::vector<unsigned char> data(static_cast<size_t>(Padded(static_cast<long long>(8 * columns.size() * rows))), 0);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < columns.size(); ++c) PutBigEndian(&data[8 * (r * columns.size() + c)], columns[c].values[r]);
  written = written && std::fwrite(data.data(), 1, data.size(), stream) == data.size();
  if (stream && std::fclose(stream) != 0) written = false;
  FreeFITSHeader(primary);
  FreeFITSHeader(table);
  return written;
}

bool ReadFITSTable(const char* path, const std::vector<std::string>& names, std::vector<TableColumn>* columns) {
  struct stat status;
  if (stat(path, &status) != 0) return false;
  std::FILE* stream = std::fopen(path, "rb");
  if (!stream) return false;
  const bool read = ReadTable(stream, static_cast<long long>(status.st_size), names, columns);
  std::fclose(stream);
  if (!read) columns->clear();
  return read;
}

}  // namespace quillet
