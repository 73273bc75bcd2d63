// Exposure file names and paths (see exposure_file_name.h).
#include "camera/exposure/exposure_file_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/file_paths.h"
#include "camera/camera.h"

namespace quillet {

namespace {

constexpr int kMaxPadWidth = 99;

// The integer placeholder found in a pattern: where it starts, how long it is, and
// how the number is padded.
struct Placeholder {
  std::size_t start = 0;
  std::size_t length = 0;
  int width = 0;
  bool zeroPad = false;
  bool leftAlign = false;
};

// Parses one conversion at pattern[start] == '%'; true when it is an integer one.
bool ParseIntegerConversion(const char* pattern, std::size_t start, Placeholder* found) {
  Placeholder p;
  p.start = start;
  std::size_t i = start + 1;
  for (; pattern[i] == '0' || pattern[i] == '-'; ++i) {
    if (pattern[i] == '0') p.zeroPad = true;
    else p.leftAlign = true;
  }
  for (; pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
    p.width = p.width * 10 + (pattern[i] - '0');
    if (p.width > kMaxPadWidth) return false;
  }
  if (pattern[i] == 'h' || pattern[i] == 'l') {
    const char size = pattern[i++];
    if (pattern[i] == size) ++i;
  }
  if (pattern[i] != 'd' && pattern[i] != 'i' && pattern[i] != 'u') return false;
  p.length = i + 1 - start;
  *found = p;
  return true;
}

bool FindPlaceholder(const char* pattern, Placeholder* found) {
  for (std::size_t i = 0; pattern[i]; ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] == '%') {  // "%%" stays as typed
      ++i;
      continue;
    }
    if (ParseIntegerConversion(pattern, i, found)) return true;
  }
  return false;
}

// Appends to a bounded buffer; remembers whether anything did not fit.
struct NameWriter {
  char* out;
  std::size_t capacity;
  std::size_t used = 0;
  bool overflow = false;

  void Append(const char* text, std::size_t length) {
    if (used + length + 1 > capacity) {
      overflow = true;
      return;
    }
    std::memcpy(out + used, text, length);
    used += length;
    out[used] = '\0';
  }
  void AppendRepeated(char c, int count) {
    for (int n = 0; n < count; ++n) Append(&c, 1);
  }
};

void AppendNumber(NameWriter* writer, int16_t number, const Placeholder& p) {
  // The number is the program's own value, so formatting it is safe.
  char digits[8];
  int length = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
  int pad = p.width > length ? p.width - length : 0;
  const char* body = digits;
  if (p.leftAlign) {
    writer->Append(body, static_cast<std::size_t>(length));
    writer->AppendRepeated(' ', pad);
  } else if (p.zeroPad) {
    if (*body == '-') {
      writer->Append(body++, 1);
      --length;
    }
    writer->AppendRepeated('0', pad);
    writer->Append(body, static_cast<std::size_t>(length));
  } else {
    writer->AppendRepeated(' ', pad);
    writer->Append(body, static_cast<std::size_t>(length));
  }
}

bool IsFolder(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

bool JoinFolder(const char* folder, const char* name, char* path, std::size_t capacity) {
  std::size_t length = std::strlen(folder);
  const char* separator = length > 0 && folder[length - 1] == '/' ? "" : "/";
  int written = std::snprintf(path, capacity, "%s%s%s", folder, separator, name);
  return written >= 0 && static_cast<std::size_t>(written) < capacity;
}

}  // namespace

bool FormatExposureFileName(const char* pattern, int16_t number, char* name, std::size_t capacity) {
  if (capacity == 0) return false;
  name[0] = '\0';
  NameWriter writer{name, capacity};
  Placeholder p;
  if (FindPlaceholder(pattern, &p)) {
    writer.Append(pattern, p.start);
    AppendNumber(&writer, number, p);
    const char* rest = pattern + p.start + p.length;
    writer.Append(rest, std::strlen(rest));
  } else {
    const char* dot = std::strrchr(pattern, '.');
    std::size_t stem = dot && dot != pattern ? static_cast<std::size_t>(dot - pattern)
                                            : std::strlen(pattern);
    writer.Append(pattern, stem);
    writer.Append("_", 1);
    AppendNumber(&writer, number, Placeholder{});
    writer.Append(pattern + stem, std::strlen(pattern + stem));
  }
  if (writer.overflow) name[0] = '\0';
  return !writer.overflow;
}

bool MakeExposureFilePath(const Camera* camera, int16_t number, char* path, std::size_t capacity) {
  char name[kCameraNameSize + kMaxPadWidth + 8];  // pattern, number and "_"
  if (!FormatExposureFileName(camera->fileNamePattern, number, name, sizeof name)) return false;
  const char* savePath = camera->savePath;
  if (!savePath) {
    char folder[4096];
    if (!getcwd(folder, sizeof folder)) return false;
    return JoinFolder(folder, name, path, capacity);
  }
  if (IsFolder(savePath)) return JoinFolder(savePath, name, path, capacity);
  if (std::strlen(savePath) + 1 > capacity) return false;
  std::memcpy(path, savePath, std::strlen(savePath) + 1);
  return ReplaceFileName(path, capacity, name);
}

}  // namespace quillet
