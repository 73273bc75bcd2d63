// File titles and file-name replacement on Linux paths.
#include "base/file_paths.h"

#include <gtest/gtest.h>

#include <string>

namespace quillet {
namespace {

TEST(FilePaths, FileTitleIsTheNameAfterTheLastSlash) {
  struct Case { const char* path; const char* title; };
  // Each case pairs a path with its expected title: the text after the last slash, the whole path
  // when it has no slash, and empty when it ends in one; letter case is kept.
  const Case cases[] = {
      {"/home/ann/m42.fit", "m42.fit"}, {"m42.fit", "m42.fit"}, {"/data/", ""}, {"a/b/c.FITS", "c.FITS"}};
  char title[256];
  for (const Case& c : cases) EXPECT_STREQ(FileTitleOf(c.path, title), c.title) << c.path;
}

TEST(FilePaths, FileTitleIsCutToTheBuffer) {
  // A 300-character name read into a 256-byte buffer comes back as its first 255 characters plus
  // the terminator.
  std::string path = "/tmp/" + std::string(300, 'x');
  char title[256];
  EXPECT_EQ(std::string(FileTitleOf(path.c_str(), title)), std::string(255, 'x'));
}

TEST(FilePaths, ReplaceFileNameKeepsTheFolder) {
  char path[32] = "/images/m42.fit";
  ASSERT_TRUE(ReplaceFileName(path, sizeof path, "m42_002.fit"));
  EXPECT_STREQ(path, "/images/m42_002.fit");
  char bare[32] = "m42.fit";
  ASSERT_TRUE(ReplaceFileName(bare, sizeof bare, "dark.fit"));
  EXPECT_STREQ(bare, "dark.fit");
  // The folder plus this name would not fit in 32 bytes, so ReplaceFileName returns false and the
  // path keeps its earlier contents.
  EXPECT_FALSE(ReplaceFileName(path, sizeof path, "a-name-much-too-long-to-fit.fit"));
  EXPECT_STREQ(path, "/images/m42_002.fit");
}

}  // namespace
}  // namespace quillet
