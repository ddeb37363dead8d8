#include "lib/uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/media_source.h"
#include "temp_dir.h"

namespace quorl {
namespace {

using testing::TempDir;

std::string contentsOf(const FileDescriptor& file) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(file.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

// An upload of `pieces`, kept; its id, or nothing.
std::optional<int> upload(Uploads& uploads, const std::vector<std::string>& pieces) {
  auto begun = uploads.begin(std::nullopt);
  if (!std::holds_alternative<IncomingUpload>(begun)) return std::nullopt;
  auto& incoming = std::get<IncomingUpload>(begun);
  for (const auto& piece : pieces) {
    if (incoming.append(piece)) return std::nullopt;
  }
  const auto kept = uploads.keep(std::move(incoming));
  if (const int* id = std::get_if<int>(&kept)) return *id;
  return std::nullopt;
}

// What keep() refused, if it did.
std::optional<UploadRefusal> refusalOf(const std::variant<int, UploadRefusal>& kept) {
  if (const auto* refusal = std::get_if<UploadRefusal>(&kept)) return *refusal;
  return std::nullopt;
}

TEST(Uploads, KeepsTheBytesInAFileNoOneElseCanReachAndReadersGetTheirOwnOffsets) {
  TempDir dir;
  Uploads uploads(dir / "cache/uploads");
  const auto id = upload(uploads, {"first ", "", "second"});
  ASSERT_TRUE(id);

  auto reader = uploads.open(*id);
  ASSERT_TRUE(reader.valid());
  struct stat status {};
  ASSERT_EQ(::fstat(reader.get(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(status.st_nlink, 0u) << "the file has a name";
  EXPECT_TRUE(std::filesystem::is_empty(dir / "cache/uploads"));
  EXPECT_EQ(std::filesystem::status(dir / "cache").permissions(),
            std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(dir / "cache/uploads").permissions(),
            std::filesystem::perms::owner_all);

  // Each reader starts at the first byte, whatever another has read, and none may write.
  EXPECT_EQ(contentsOf(reader), "first second");
  auto second = uploads.open(*id);
  EXPECT_EQ(contentsOf(second), "first second");
  EXPECT_EQ(::write(second.get(), "x", 1), -1);

  // Released, it opens no more; a reader that has it still reads it.
  uploads.release(*id);
  EXPECT_FALSE(uploads.open(*id).valid());
  char first[5];
  EXPECT_EQ(::pread(reader.get(), first, sizeof first, 0), 5);
  uploads.release(*id);  // twice, or an id never given: nothing happens
  uploads.release(9999);
}

TEST(Uploads, ALoadedPageStartsWithNoneAndNamesNoneOfThePageBefore) {
  TempDir dir;
  Uploads uploads(dir.path());
  const auto before = upload(uploads, {"old"});
  ASSERT_TRUE(before);
  auto begun = uploads.begin(std::nullopt);
  ASSERT_TRUE(std::holds_alternative<IncomingUpload>(begun));
  ASSERT_FALSE(std::get<IncomingUpload>(begun).append(std::string_view("coming in")));

  uploads.clear();
  EXPECT_FALSE(uploads.open(*before).valid());
  // An upload the page before began is not kept for the page now loaded.
  EXPECT_EQ(refusalOf(uploads.keep(std::move(std::get<IncomingUpload>(begun)))),
            UploadRefusal::Gone);

  const auto after = upload(uploads, {"new"});
  ASSERT_TRUE(after);
  EXPECT_NE(*after, *before) << "an id of the page before would name a file of this one";
  EXPECT_EQ(contentsOf(uploads.open(*after)), "new");
}

TEST(Uploads, RefusesWhatIsTooLargeOrDoesNotFitOnTheDisk) {
  TempDir dir;
  Uploads small(dir.path(), 10);

  // Announced beyond the cap: refused before a file is made.
  auto announced = small.begin(11);
  ASSERT_TRUE(std::holds_alternative<UploadRefusal>(announced));
  EXPECT_EQ(std::get<UploadRefusal>(announced), UploadRefusal::TooLarge);
  EXPECT_TRUE(std::holds_alternative<IncomingUpload>(small.begin(10)));

  // Coming in without a length, it is refused at the byte that passes the cap, and is over.
  auto begun = small.begin(std::nullopt);
  auto& incoming = std::get<IncomingUpload>(begun);
  EXPECT_EQ(incoming.append(std::string_view("0123456789")), std::nullopt);
  EXPECT_EQ(incoming.append(std::string_view("!")), UploadRefusal::TooLarge);
  EXPECT_EQ(incoming.append(std::string_view("")), UploadRefusal::Failed);
  EXPECT_EQ(refusalOf(small.keep(std::move(incoming))), UploadRefusal::Failed);

  // More than the disk holds.
  Uploads unbounded(dir.path(), std::numeric_limits<std::uint64_t>::max(),
                    UploadLimits{.maxHeldBytes = std::numeric_limits<std::uint64_t>::max()});
  auto huge = unbounded.begin(std::uint64_t{1} << 62);
  ASSERT_TRUE(std::holds_alternative<UploadRefusal>(huge));
  EXPECT_EQ(std::get<UploadRefusal>(huge), UploadRefusal::NoRoom);

  // A folder that cannot be made.
  dir.file("taken", "a file where the folder would go");
  Uploads blocked(dir / "taken/uploads");
  auto failed = blocked.begin(1);
  ASSERT_TRUE(std::holds_alternative<UploadRefusal>(failed));
  EXPECT_EQ(std::get<UploadRefusal>(failed), UploadRefusal::Failed);
}

// The uploads held at once are bounded by count and bytes, those coming in among them, and a
// refused one is told apart from a failed one; what goes makes room again.
TEST(Uploads, HoldsNoMoreThanItsLimitsAtOnce) {
  TempDir dir;
  Uploads uploads(dir.path(), kUploadCap,
                  UploadLimits{.maxHeld = 3, .maxHeldBytes = 10, .maxUnclaimed = 3});
  const auto crowded = [&](std::optional<std::uint64_t> announced) {
    auto begun = uploads.begin(announced);
    const auto* refusal = std::get_if<UploadRefusal>(&begun);
    return refusal && *refusal == UploadRefusal::Crowded;
  };
  const auto first = upload(uploads, {"0123"});
  ASSERT_TRUE(first);
  EXPECT_TRUE(crowded(7)) << "announced beyond the bytes left";
  {
    auto coming = uploads.begin(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<IncomingUpload>(coming));
    const auto second = upload(uploads, {"45"});
    ASSERT_TRUE(second);
    EXPECT_TRUE(crowded(std::nullopt)) << "one coming in counts among those held";
    // It may take no more than the bytes left when it began.
    EXPECT_EQ(std::get<IncomingUpload>(coming).append(std::string_view("456789!")),
              UploadRefusal::TooLarge);
  }
  // Dropped, the one coming in gave its place back.
  const auto third = upload(uploads, {"6"});
  ASSERT_TRUE(third);
  EXPECT_TRUE(crowded(std::nullopt));
  uploads.release(*first);
  EXPECT_FALSE(crowded(std::nullopt));

  // Two coming in at once, each within the bytes left when it began, but not together.
  uploads.clear();
  auto a = std::get<IncomingUpload>(uploads.begin(std::nullopt));
  auto b = std::get<IncomingUpload>(uploads.begin(std::nullopt));
  ASSERT_FALSE(a.append(std::string_view("012345")));
  ASSERT_FALSE(b.append(std::string_view("012345")));
  EXPECT_TRUE(std::holds_alternative<int>(uploads.keep(std::move(a))));
  EXPECT_EQ(refusalOf(uploads.keep(std::move(b))), UploadRefusal::Crowded);
}

// An upload no command names soon goes; one that is named stays until the page lets go of it.
TEST(Uploads, ReleasesThoseNoCommandClaimsInTime) {
  TempDir dir;
  auto now = std::chrono::steady_clock::time_point();
  Uploads uploads(dir.path(), kUploadCap,
                  UploadLimits{.maxUnclaimed = 2, .claimWithin = std::chrono::seconds(30)},
                  [&] { return now; });
  const auto claimed = upload(uploads, {"played"});
  const auto ignored = upload(uploads, {"never named"});
  ASSERT_TRUE(claimed && ignored);
  EXPECT_TRUE(uploads.claim(*claimed));
  EXPECT_FALSE(uploads.claim(9999));
  const auto third = upload(uploads, {"room for one more unclaimed"});
  ASSERT_TRUE(third);
  EXPECT_FALSE(upload(uploads, {"beyond the unclaimed"}));

  now += std::chrono::seconds(29);
  uploads.releaseUnclaimed();
  EXPECT_TRUE(uploads.open(*ignored).valid()) << "still within its time";
  now += std::chrono::seconds(1);
  uploads.releaseUnclaimed();
  EXPECT_FALSE(uploads.open(*ignored).valid());
  EXPECT_FALSE(uploads.open(*third).valid());
  EXPECT_EQ(contentsOf(uploads.open(*claimed)), "played");
  EXPECT_FALSE(uploads.claim(*ignored)) << "a late claim names nothing";
  // Their places are free again, without waiting for a sweep.
  now += std::chrono::hours(1);
  EXPECT_TRUE(upload(uploads, {"a"}));
  EXPECT_TRUE(upload(uploads, {"b"}));
  EXPECT_EQ(contentsOf(uploads.open(*claimed)), "played");
}

TEST(MediaSource, OpensWhatTheScopeAllowsAndUploadsByIdOnly) {
  TempDir dir;
  dir.file("home/Music/a.wav", "local bytes");
  dir.file("outside/b.wav", "outside bytes");
  dir.dir("home/Music/folder.wav");
  const auto scope = makeLocalFileScope({dir / "home"});
  const JudgeLocalFile judge = [&](std::string_view path) { return checkLocalFile(scope, path); };
  Uploads uploads(dir / "uploads");
  const auto id = upload(uploads, {"uploaded bytes"});
  ASSERT_TRUE(id);

  const auto open = [&](command::MediaSource source) {
    return openMediaSource(source, judge, uploads);
  };
  const auto byPath = [&](std::string_view relative) {
    command::MediaSource source;
    source.path = (dir / relative).string();
    return source;
  };
  const auto byUpload = [](int id) {
    command::MediaSource source;
    source.upload = id;
    return source;
  };
  auto local = open(byPath("home/Music/a.wav"));
  ASSERT_TRUE(local.ok()) << local.error().message;
  EXPECT_EQ(contentsOf(local.value()), "local bytes");
  auto uploaded = open(byUpload(*id));
  ASSERT_TRUE(uploaded.ok()) << uploaded.error().message;
  EXPECT_EQ(contentsOf(uploaded.value()), "uploaded bytes");

  struct Case {
    const char* what;
    command::MediaSource source;
    std::string error;
  };
  const std::vector<Case> refused = {
      {"outside the scope", byPath("outside/b.wav"),
       "refused: " + (dir / "outside/b.wav").string() + " is outside the local-file scope"},
      {"missing in the scope", byPath("home/Music/c.wav"),
       "not found: " + (dir / "home/Music/c.wav").string()},
      {"a folder", byPath("home/Music/folder.wav"),
       "refused: " + (dir / "home/Music/folder.wav").string() + " is outside the local-file scope"},
      {"an upload never made", byUpload(*id + 1), "no upload " + std::to_string(*id + 1)},
  };
  for (const auto& c : refused) {
    const auto got = open(c.source);
    ASSERT_FALSE(got.ok()) << c.what;
    EXPECT_EQ(got.error().message, c.error) << c.what;
  }
}

}  // namespace
}  // namespace quorl
