/*
 * Checks a bounded store of measurements keyed by file identity, and the identity read from an
 * open descriptor. The store is tested with made-up identities, the identity with a real file in
 * the temporary directory.
 */
#include "lib/measured_audio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace quorl {
namespace {

TEST(MeasuredFiles, FindsAFileByWhatItIsAndKeepsOnlyTheLatest) {
  MeasuredFiles files(2);
  const FileIdentity a{1, 10, 100, 5}, b{1, 11, 100, 5}, c{1, 12, 100, 5};
  files.add(a, {0.5, 3});
  files.add(b, {0.25, 4});
  files.add(a, {0.75, 3});  // measured again: still one file
  ASSERT_TRUE(files.find(a));
  EXPECT_EQ(files.find(a)->peak, 0.75);
  // Adding a again replaced its value but did not renew its place, so a is still the oldest when a
  // third file exceeds the limit of 2.
  files.add(c, {0.1, 1});
  EXPECT_FALSE(files.find(a)) << "the oldest goes first";
  EXPECT_TRUE(files.find(b));
  EXPECT_TRUE(files.find(c));
  EXPECT_FALSE(files.find(FileIdentity{1, 11, 101, 5})) << "a file written since is another";
}

TEST(FileIdentity, IsTheSameThroughEveryDescriptorOfAFileAndChangesWithItsContent) {
  const auto path = std::filesystem::temp_directory_path() / "quorl-identity-test";
  std::ofstream(path) << "one";
  const int first = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int second = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto before = identityOf(first);
  ASSERT_TRUE(before);
  EXPECT_EQ(identityOf(second), before);
  // The append goes through the path, yet the descriptor opened before it must show the change:
  // identityOf reads the file's present state.
  std::ofstream(path, std::ios::app) << "two";
  EXPECT_NE(identityOf(first), before);
  EXPECT_FALSE(identityOf(-1));
  ::close(first);
  ::close(second);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quorl
