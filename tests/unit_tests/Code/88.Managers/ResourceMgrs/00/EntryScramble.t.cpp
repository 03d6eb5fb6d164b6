// Unit tests of entry scrambling: which key character touches which byte, round trips over the
// edge lengths, and the file operations (including a failed write that keeps the file).
#include "88.Managers/ResourceMgrs/00/EntryScramble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "89.Misc/Helper.h"
#include "Code/88.Managers/ResourceMgrs/00/ZipTestFiles.h"

namespace {

// Scrambling zeros shows the key: the front range of a long buffer is k0, k1, ... repeating.
std::string RecoverKey() {
  std::string zeros(1000, '\0');
  ScrambleData(zeros, 100);
  return zeros.substr(0, 25);
}

std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
  return bytes;
}

TEST(EntryScramble, KeyIsTwentyFiveLettersOrDigits) {
  const std::string key = RecoverKey();
  ASSERT_EQ(key.size(), 25u);
  for (char c : key) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << static_cast<int>(c);
}

// Each row: data length, count, byte position, and the key indices XORed into that byte.
struct MaskCase {
  size_t length;
  int32_t count;
  size_t position;
  std::vector<size_t> key_indices;
};

TEST(EntryScramble, EachByteTakesTheExpectedKeyCharacters) {
  const MaskCase cases[] = {
      {1000, 100, 0, {0}},     {1000, 100, 25, {0}},   {1000, 100, 99, {24}},   {1000, 100, 100, {}},
      {1000, 100, 900, {}},    {1000, 100, 901, {24}}, {1000, 100, 999, {1}},   {150, 100, 50, {0}},
      {150, 100, 51, {1, 24}}, {150, 100, 75, {0, 0}}, {150, 100, 99, {24, 1}}, {150, 100, 100, {0}},
      {150, 100, 149, {1}},    {1, 100, 0, {0}},       {3, -1, 0, {0}},         {3, -1, 1, {1, 2}},
      {3, -1, 2, {2, 1}},      {10, 0, 0, {}},         {10, 0, 9, {}},          {200, 100, 100, {}},
      {200, 100, 101, {24}},
  };
  const std::string key = RecoverKey();
  for (const MaskCase& c : cases) {
    std::string zeros(c.length, '\0');
    ScrambleData(zeros, c.count);
    char expected = 0;
    for (size_t index : c.key_indices) expected = static_cast<char>(expected ^ key[index]);
    EXPECT_EQ(zeros[c.position], expected) << "length " << c.length << " count " << c.count << " byte " << c.position;
  }
}

TEST(EntryScramble, ArchiveEntryChangesOnlyTheFirst100AndLast99Bytes) {
  std::string zeros(1000, '\0');
  ScrambleArchiveEntry(zeros);
  for (size_t p = 0; p < zeros.size(); ++p) {
    const bool scrambled = p < 100 || p > 900;
    EXPECT_EQ(zeros[p] != '\0', scrambled) << "byte " << p;
  }
}

TEST(EntryScramble, RunningTwiceRestoresTheData) {
  for (int32_t count : {100, 0, -1}) {
    for (size_t length : {0, 1, 99, 100, 150, 199, 200, 1000}) {
      const std::string original = Pattern(length);
      std::string data = original;
      EXPECT_TRUE(ScrambleData(data, count));
      if (count != 0 && length > 0) {
        EXPECT_NE(data, original) << "count " << count << " length " << length;
      }
      ScrambleData(data, count);
      EXPECT_EQ(data, original) << "count " << count << " length " << length;
    }
  }
}

// Long buffers are scrambled in blocks: every byte still takes key[p % 25] in the front range and
// key[(length - p) % 25] in the back one, across the block edges and at every length modulo the key.
TEST(EntryScramble, LongBuffersTakeTheKeyByteByByte) {
  const std::string key = RecoverKey();
  for (int32_t count : {-1, 100, 1700, 5000}) {
    for (size_t length : {1599, 1600, 1601, 1624, 1625, 3203, 4999, 250007}) {
      const std::string original = Pattern(length);
      std::string expected = original;
      const size_t depth = count < 0 ? length : std::min(static_cast<size_t>(count), length);
      for (size_t p = 0; p < depth; ++p) expected[p] = static_cast<char>(expected[p] ^ key[p % 25]);
      for (size_t p = length - depth + 1; p < length; ++p)
        expected[p] = static_cast<char>(expected[p] ^ key[(length - p) % 25]);
      std::string data = original;
      ScrambleData(data, count);
      EXPECT_EQ(data, expected) << "count " << count << " length " << length;
    }
  }
}

// Copying scrambled gives the bytes that copying and then scrambling whole gives, at every length modulo the key
// and around the block edges; the source is left as it was.
TEST(EntryScramble, ScrambleCopyWritesWhatScramblingTheWholeCopyWrites) {
  for (size_t length : {0, 1, 2, 24, 25, 26, 49, 50, 1599, 1600, 1601, 1624, 1625, 3203, 250455}) {
    const std::string original = Pattern(length);
    std::string expected = original;
    ScrambleData(expected, -1);
    std::string copied(length, '\x5a');
    ScrambleCopy(original.data(), copied.data(), length);
    EXPECT_EQ(copied, expected) << "length " << length;
    EXPECT_EQ(original, Pattern(length));
  }
}

TEST(EntryScramble, EmptyDataStaysEmpty) {
  std::string empty;
  EXPECT_TRUE(ScrambleArchiveEntry(empty));
  EXPECT_TRUE(empty.empty());
}

class EntryScrambleFiles : public ::testing::Test {
 protected:
  tstring Path(const char* name) const { return NHelper::s2ws((_dir.path() / name).string()); }
  ziptest::TempDir _dir;
  const std::string _original = Pattern(500);
};

TEST_F(EntryScrambleFiles, LoadScrambledFileUnscramblesAndRefusesMissingOrEmpty) {
  std::string scrambled = _original;
  ScrambleArchiveEntry(scrambled);
  ziptest::WriteFile(_dir.path() / "entry.bin", scrambled);
  ziptest::WriteFile(_dir.path() / "empty.bin", "");

  EXPECT_EQ(LoadScrambledFile(Path("entry.bin")), std::optional<std::string>(_original));
  EXPECT_FALSE(LoadScrambledFile(Path("empty.bin")));
  EXPECT_FALSE(LoadScrambledFile(Path("missing.bin")));
}

TEST_F(EntryScrambleFiles, ScrambleFileInPlaceRoundTrips) {
  ziptest::WriteFile(_dir.path() / "entry.bin", _original);
  std::string expected = _original;
  ScrambleArchiveEntry(expected);

  ASSERT_TRUE(ScrambleFileInPlace(Path("entry.bin")));
  EXPECT_EQ(ziptest::ReadFile(_dir.path() / "entry.bin"), expected);
  ASSERT_TRUE(ScrambleFileInPlace(Path("entry.bin")));
  EXPECT_EQ(ziptest::ReadFile(_dir.path() / "entry.bin"), _original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(_dir.path()), {}), 1);
}

TEST_F(EntryScrambleFiles, FailedWriteKeepsTheFile) {
  // No file can be made beside this one: the scramble fails and the file stays as it was.
  const std::string before = ziptest::ReadFile("/proc/self/environ");
  EXPECT_FALSE(ScrambleFileInPlace(L"/proc/self/environ"));
  EXPECT_EQ(ziptest::ReadFile("/proc/self/environ"), before);
}

// The new bytes go through a temporary file of a name of their own: a file beside the target that is
// named like one is left alone.
TEST_F(EntryScrambleFiles, FilesBesideTheTargetAreLeftAlone) {
  ziptest::WriteFile(_dir.path() / "entry.bin", _original);
  ziptest::WriteFile(_dir.path() / "entry.bin.tmp", "the author's own file");

  ASSERT_TRUE(ScrambleFileInPlace(Path("entry.bin")));
  EXPECT_EQ(ziptest::ReadFile(_dir.path() / "entry.bin.tmp"), "the author's own file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(_dir.path()), {}), 2);
}

TEST_F(EntryScrambleFiles, MissingFileIsNotCreated) {
  EXPECT_FALSE(ScrambleFileInPlace(Path("missing.bin")));
  EXPECT_FALSE(std::filesystem::exists(_dir.path() / "missing.bin"));
}

}  // namespace
