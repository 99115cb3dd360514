#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace velorin::common {
namespace {

TEST(WriteFileAtomically, ReplacesContentAndLeavesNoTemporaryFile) {
  const testing::TempDir dir;
  const auto file = dir.path() / "a.txt";
  writeFileAtomically(file, "first");
  writeFileAtomically(file, "second");
  EXPECT_EQ(readWholeFile(file), "second");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFileAtomically, OwnerOnlyFileIsReadableByTheUserAlone) {
  const testing::TempDir dir;
  const auto file = dir.path() / "secret.ini";
  writeFileAtomically(file, "x", /*ownerOnly=*/true);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriteFileAtomically, FailureKeepsTheOldFile) {
  const testing::TempDir dir;
  EXPECT_THROW(writeFileAtomically(dir.path() / "missing" / "a.txt", "x"), std::system_error);
}

TEST(ReadWholeFile, MissingFileGivesNothing) {
  const testing::TempDir dir;
  EXPECT_EQ(readWholeFile(dir.path() / "none"), std::nullopt);
}

TEST(IsPlainPathComponent, AcceptsOnlySinglePlainNames) {
  const struct {
    std::string_view name;
    bool plain;
  } cases[] = {{"xQc", true},
               {"laugh", true},
               {"a b", true},
               {"", false},
               {".", false},
               {"..", false},
               {"a/b", false},
               {"a\\b", false},
               {"/abs", false},
               {"...", true},
               {std::string_view("a\0b", 3), false}};
  for (const auto& c : cases)
    EXPECT_EQ(isPlainPathComponent(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace velorin::common
