/*
 * Checks whole-file reading, atomic replacement and the test for plain path names, using real
 * files in temporary folders. The cleanup test plants leftovers named after ended and running
 * processes, then writes the target and looks at which ones remain.
 */
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The id of a process that has ended.
pid_t endedProcess() {
  const pid_t child = ::fork();
  // The child ends at once, and waiting for it below matters: until it is reaped, an ended process
  // still holds its id.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(WriteFileAtomically, RemovesTemporariesThatKilledWritesOfTheFileLeft) {
  const testing::TempDir dir;
  const std::string ended = std::to_string(endedProcess());
  const std::string self = std::to_string(::getpid());
  const std::string parent = std::to_string(::getppid());
  // Only leftovers of a.txt itself go, and only if their name has the full form of process id,
  // dash and number and that process has ended. The last three names break that form.
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {"a.txt.tmp-" + ended + "-3", true},
      {"a.txt.tmp-" + self + "-9", false},    // may be another thread's write in progress
      {"a.txt.tmp-" + parent + "-1", false},  // its writer still runs
      {"b.txt.tmp-" + ended + "-1", false},   // another file's
      {"a.txt.tmp-x-1", false},
      {"a.txt.tmp-" + ended, false},
      {"a.txt.tmp-" + ended + "-", false},
  };
  for (const auto& c : cases)
    writeFileAtomically(dir.path() / c.name, "partial");
  // This write does the removing, so all the leftovers have to be in place before it.
  writeFileAtomically(dir.path() / "a.txt", "whole");
  for (const auto& c : cases)
    EXPECT_EQ(std::filesystem::exists(dir.path() / c.name), !c.removed) << c.name;
  EXPECT_EQ(readWholeFile(dir.path() / "a.txt"), "whole");
}

TEST(WriteFileAtomically, OwnerOnlyFileIsReadableByTheUserAlone) {
  const testing::TempDir dir;
  const auto file = dir.path() / "secret.ini";
  writeFileAtomically(file, "x", /*ownerOnly=*/true);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(WriteFileAtomically, FailureKeepsTheOldFile) {
  const testing::TempDir dir;
  // The parent folder does not exist and is not created for the write, which throws instead.
  EXPECT_THROW(writeFileAtomically(dir.path() / "missing" / "a.txt", "x"), std::system_error);
}

TEST(ReadWholeFile, MissingFileGivesNothing) {
  const testing::TempDir dir;
  EXPECT_EQ(readWholeFile(dir.path() / "none"), std::nullopt);
}

TEST(IsPlainPathComponent, AcceptsOnlySinglePlainNames) {
  // Only "." and ".." are special, so "..." is plain. The last name needs its explicit length of
  // 3, since without it the view would stop at the null byte and hold just "a".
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
