// Unit tests of ZipArchive: opening from file and memory, case-blind UTF-8 look-up, verified
// extraction (corrupt, truncated and lying entries are absent), hooks, passwords and listing.
#include "88.Managers/ResourceMgrs/00/ZipArchive.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Code/88.Managers/ResourceMgrs/00/DecodeBudgetScope.h"
#include "Code/88.Managers/ResourceMgrs/00/ZipTestFiles.h"
#include "Utilities/ConsoleLog.h"

namespace {

using ziptest::Entry;

// Fills the text with letters that repeat only after 338 characters: the step of 7 alone would
// repeat every 26, and i / 13 shifts it along. With seed 'a' it begins "aho", and character 13 is
// (91 + 1) % 26 = 14, again 'o'. The seed must be 'a' or 'A' to stay within letters.
std::string Text(size_t size, char seed) {
  std::string text(size, ' ');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + (i * 7 + i / 13) % 26);
  return text;
}

// Spelt as UTF-8 bytes, so the name does not depend on the source file's encoding. A hex escape
// swallows every hex digit after it; the last one ends here because '.' is not such a digit.
const std::string kJapaneseName = "Scripts/\xE3\x81\xAF\xE3\x81\x98\xE3\x82\x81.txt";  // Scripts/はじめ.txt

// The order matters: the listing tests expect start.txt first and the Japanese name at index 2.
// Between them the entries cover stored, deflated, non-ASCII and empty content.
std::vector<Entry> SampleEntries() {
  return {{"Scripts/start.txt", "stored text", false},
          {"Images/bg/room.png", Text(5000, 'a'), true},
          {kJapaneseName, "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF", true},
          {"Scripts/empty.txt", "", false}};
}

// Overwrites four bytes in place, lowest byte first as zip headers store numbers: 0x7FFF0000
// becomes 00 00 FF 7F. The string must already reach at + 4.
void Write32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  // Built anew for each test, since googletest makes a fresh fixture object every time. MakeZip
  // gives an empty string when the archive cannot be written, so a failure there shows up in the
  // tests as missing entries.
  std::string _zip = ziptest::MakeZip(SampleEntries());
};

TEST_F(ZipArchiveTest, ExtractsStoredDeflatedAndJapaneseEntriesFromMemory) {
  auto archive = ZipArchive::OpenBuffer(_zip, "");
  ASSERT_TRUE(archive);
  // SampleEntries() gives the same content on each call, so this second list can serve as the
  // expected result for the archive built from the first.
  for (const Entry& entry : SampleEntries()) {
    const auto bytes = archive->ExtractEntry(entry.name);
    ASSERT_TRUE(bytes) << entry.name;
    EXPECT_EQ(*bytes, entry.bytes) << entry.name;
  }
}

TEST_F(ZipArchiveTest, OpensFromFile) {
  ziptest::TempDir dir;
  // The archive's own file name is non-ASCII too, so the path has to survive the conversion to
  // tstring and back to a file that can be opened.
  const auto path = dir.path() / "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.vndat";  // データ.vndat
  ziptest::WriteFile(path, _zip);
  auto archive = ZipArchive::OpenFile(ZipNames::FromUtf8(path.string()), "");
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->ExtractEntry("Scripts/start.txt"), std::optional<std::string>("stored text"));
}

TEST_F(ZipArchiveTest, LooksNamesUpWithoutRegardToCase) {
  auto archive = ZipArchive::OpenBuffer(_zip, "");
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->ExtractEntry("scripts/START.TXT"), std::optional<std::string>("stored text"));
  EXPECT_TRUE(archive->ExtractEntry("IMAGES/BG/Room.PNG"));
}

TEST_F(ZipArchiveTest, MissingEntryIsAbsentAndEmptyEntryIsEmpty) {
  auto archive = ZipArchive::OpenBuffer(_zip, "");
  ASSERT_TRUE(archive);
  EXPECT_FALSE(archive->ExtractEntry("Scripts/missing.txt"));
  EXPECT_FALSE(archive->ExtractEntry(""));
  // An entry of zero bytes gives an optional that holds "", which callers can tell apart from the
  // empty optional of a missing entry.
  EXPECT_EQ(archive->ExtractEntry("Scripts/empty.txt"), std::optional<std::string>(""));
}

TEST(ZipArchiveOpen, NonArchivesAndTruncatedArchivesGiveNoReader) {
  ziptest::TempDir dir;
  ziptest::WriteFile(dir.path() / "plain.vndat", "this is not a zip archive");
  const std::string zip = ziptest::MakeZip(SampleEntries());
  // A zip's directory and its end record stand at the end of the file, so the first half has lost
  // the record from which a reader finds the entries.
  const std::string truncated = zip.substr(0, zip.size() / 2);
  const std::string empty;

  EXPECT_FALSE(ZipArchive::OpenFile(ZipNames::FromUtf8((dir.path() / "plain.vndat").string()), ""));
  EXPECT_FALSE(ZipArchive::OpenFile(ZipNames::FromUtf8((dir.path() / "missing.vndat").string()), ""));
  EXPECT_FALSE(ZipArchive::OpenBuffer(truncated, ""));
  // Zero bytes are read as an archive without entries.
  auto nothing = ZipArchive::OpenBuffer(empty, "");
  // Both outcomes are accepted for zero bytes: no reader, or a reader that lists nothing.
  if (nothing) {
    EXPECT_TRUE(nothing->ListEntryNames().empty());
  }
}

// A damaged entry must never come back as if it were whole.
struct DamageCase {
  const char* label;
  bool deflate;
  // A plain function pointer, so both kinds of damage share one signature. The content is passed
  // along because one of them works out its false size from it.
  void (*damage)(std::string& zip, const std::string& content);
};

void FlipDataByte(std::string& zip, const std::string&) { ziptest::DamageFirstEntry(zip); }

// Raises the uncompressed size by 10, from 3000 to 3010 in the test below, and leaves the data,
// compressed size and checksum alone. Both headers get the same number, so the claim disagrees
// with the data and not with the other header. The offsets 22 and 24 are where the local and the
// central header keep that size; the local header is taken to start at byte 0.
void ClaimLargerSize(std::string& zip, const std::string& content) {
  const auto claimed = static_cast<uint32_t>(content.size() + 10);
  Write32(zip, 22, claimed);  // local header
  const size_t central = zip.rfind("PK\x01\x02");
  Write32(zip, central + 24, claimed);
}

TEST(ZipArchiveDamage, DamagedEntriesAreAbsent) {
  const DamageCase cases[] = {
      {"stored, flipped byte (checksum)", false, FlipDataByte},
      {"deflated, flipped byte", true, FlipDataByte},
      {"stored, size claims more than delivered", false, ClaimLargerSize},
      {"deflated, size claims more than delivered", true, ClaimLargerSize},
  };
  const std::string content = Text(3000, 'A');
  for (const DamageCase& c : cases) {
    std::string zip = ziptest::MakeZip({{"Scripts/a.txt", content, c.deflate}});
    c.damage(zip, content);
    auto archive = ZipArchive::OpenBuffer(zip, "");
    // The damage must leave the archive itself readable; otherwise the check below would pass
    // without the entry ever being tried.
    ASSERT_TRUE(archive) << c.label;
    EXPECT_FALSE(archive->ExtractEntry("Scripts/a.txt")) << c.label;
  }
}

// The process's peak memory so far, in KiB.
long PeakMemoryKiB() {
  // On Linux ru_maxrss is a high-water mark in KiB that does not fall when memory is freed, so a
  // difference between two readings shows growth of the peak, not current use.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A small archive whose header claims about 2 GB is absent without the memory being taken first.
TEST(ZipArchiveDamage, HugeSizeClaimCostsNoMemory) {
  // 2147418112 bytes, 64 KiB short of 2 GiB. It stays below 0xFFFFFFFF, which in a zip header
  // means that the size is held in a zip64 field.
  constexpr uint32_t kClaimed = 0x7FFF0000u;
  for (const bool deflate : {false, true}) {
    SCOPED_TRACE(deflate ? "deflated" : "stored");
    std::string zip = ziptest::MakeZip({{"Scripts/a.txt", Text(1500, 'A'), deflate}});
    Write32(zip, 22, kClaimed);
    Write32(zip, zip.rfind("PK\x01\x02") + 24, kClaimed);
    auto archive = ZipArchive::OpenBuffer(zip, "");
    ASSERT_TRUE(archive);
    // Read after the archive is open, so the difference covers the extraction alone. The allowance
    // is 64 * 1024 KiB, or 64 MiB, far below the claimed size.
    const long peak_before = PeakMemoryKiB();
    EXPECT_FALSE(archive->ExtractEntry("Scripts/a.txt"));
    EXPECT_LT(PeakMemoryKiB() - peak_before, 64 * 1024);
  }
}

// A legal deflated entry that inflates beyond the archive-entry budget (a compression bomb) is refused from its
// declared size with one log line, before anything is inflated; entries within the budget still read, and a
// shutdown stops an extraction.
TEST(ZipArchiveDamage, EntryBeyondTheInflateBudgetIsRefused) {
  using qor::DecodeBudget::Kind;
  constexpr uint64_t kBudget = 1 << 20;
  corvane_test::DecodeBudgetScope budget(Kind::archive_entry, kBudget);
  const std::string bomb(4 << 20, '\0');
  // Exactly as long as the budget, which shows that the limit itself is still allowed.
  const std::string fits(kBudget, 'z');
  const std::string zip = ziptest::MakeZip({{"Images/bomb.png", bomb, true}, {"Images/fits.png", fits, true}});
  // 4 MiB of zeros and 1 MiB of one letter deflate to a few KiB. This confirms that the archive is
  // small, so its size on disk gives no hint of what the entries inflate to.
  ASSERT_LT(zip.size(), 64u * 1024);
  auto archive = ZipArchive::OpenBuffer(zip, "");
  ASSERT_TRUE(archive);

  corvane_test::ConsoleLog log;
  EXPECT_FALSE(archive->ExtractEntry("Images/bomb.png"));
  const std::string logged = log.Take();
  EXPECT_NE(logged.find("archive entry 'Images/bomb.png' inflates to 4194304 bytes, more than the 1048576 bytes "
                        "allowed (sysMaxArchiveEntryMB); it is not read"),
            std::string::npos)
      << logged;

  EXPECT_EQ(archive->ExtractEntry("Images/fits.png"), fits);

  // The stop request stays in force until ClearStop, so the clearing must follow before anything
  // else in this process extracts an entry. The last check shows that the same reader works again
  // afterwards.
  qor::DecodeBudget::RequestStop();
  EXPECT_FALSE(archive->ExtractEntry("Images/fits.png"));
  qor::DecodeBudget::ClearStop();
  EXPECT_EQ(archive->ExtractEntry("Images/fits.png"), fits);
}

// An entry within its own budget is still refused, from its declared size, when it would pass the game's total
// for decoded media.
TEST(ZipArchiveDamage, EntryBeyondTheMediaTotalIsRefused) {
  using qor::DecodeBudget::Kind;
  const std::string entry(1 << 20, 'z');
  const std::string zip = ziptest::MakeZip({{"Images/entry.png", entry, true}});
  auto archive = ZipArchive::OpenBuffer(zip, "");
  ASSERT_TRUE(archive);
  {
    // The limit is set relative to what is already in use, because other media may count at this
    // moment. Leaving room for 1048575 bytes makes the 1048576-byte entry one byte too large.
    corvane_test::DecodeBudgetScope budget(Kind::media_total,
                                           qor::DecodeBudget::InUse(Kind::media_total) + entry.size() - 1);
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(archive->ExtractEntry("Images/entry.png"));
    const std::string logged = log.Take();
    EXPECT_NE(logged.find("decoded media would take 1048576 more bytes"), std::string::npos) << logged;
    EXPECT_NE(logged.find("(sysMaxMediaTotalMB): archive entry 'Images/entry.png'"), std::string::npos) << logged;
  }
  // One byte more than before, so the entry fits exactly. The block above has ended the tighter
  // budget first, and the amount in use is read afresh.
  corvane_test::DecodeBudgetScope budget(Kind::media_total, qor::DecodeBudget::InUse(Kind::media_total) + entry.size());
  EXPECT_EQ(archive->ExtractEntry("Images/entry.png"), entry);
}

TEST_F(ZipArchiveTest, EntryHookSeesBytesAndCanReject) {
  auto archive = ZipArchive::OpenBuffer(_zip, "");
  ASSERT_TRUE(archive);
  // The hook changes the bytes in place, and what it leaves is what the caller receives; returning
  // false makes the entry absent. The empty entry is still empty when reversed, so it is rejected
  // here although it reads as "" without a hook.
  archive->SetEntryHook([](std::string& bytes) {
    std::reverse(bytes.begin(), bytes.end());
    return bytes != "";
  });
  EXPECT_EQ(archive->ExtractEntry("Scripts/start.txt"), std::optional<std::string>("txet derots"));
  EXPECT_FALSE(archive->ExtractEntry("Scripts/empty.txt"));
}

TEST_F(ZipArchiveTest, NameTransformsApplyToLookUpAndListing) {
  auto archive = ZipArchive::OpenBuffer(_zip, "");
  ASSERT_TRUE(archive);
  // The two transforms are independent. This one turns the requested "start.txt" into
  // "Scripts/start.txt" before the look-up; the next one changes listed names alone, so the
  // listing shows one "Scripts/" and not two.
  archive->SetNameTransform([](const std::string& name) { return "Scripts/" + name; });
  archive->SetListedNameTransform([](const std::string& name) { return "/" + name; });
  EXPECT_EQ(archive->ExtractEntry("start.txt"), std::optional<std::string>("stored text"));
  EXPECT_EQ(archive->ListEntryNames().front(), L"/Scripts/start.txt");
}

TEST_F(ZipArchiveTest, ListsUtf8NamesInArchiveOrder) {
  auto archive = ZipArchive::OpenBuffer(_zip, "");
  ASSERT_TRUE(archive);
  const std::vector<tstring> expected = {L"Scripts/start.txt", L"Images/bg/room.png", L"Scripts/\u306F\u3058\u3081.txt",
                                         L"Scripts/empty.txt"};
  EXPECT_EQ(archive->ListEntryNames(), expected);

  const auto entries = archive->ListEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].name, kJapaneseName);
  EXPECT_EQ(entries[2].modified.year, 1980);
  EXPECT_EQ(entries[2].uncompressed_size, 0u);
}

TEST(ZipArchivePassword, EncryptedEntryNeedsThePassword) {
  // The second argument asks whether libzip can encrypt, which MakeZip needs. Without AES the
  // entry would be written unencrypted and could be read with no password.
  if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1)) GTEST_SKIP() << "libzip built without AES";
  const std::string zip = ziptest::MakeZip({{"Scripts/secret.txt", "hidden words", true, "pa55word"}});

  auto with = ZipArchive::OpenBuffer(zip, "pa55word");
  auto without = ZipArchive::OpenBuffer(zip, "");
  auto wrong = ZipArchive::OpenBuffer(zip, "other");
  // A missing or wrong password does not stop the archive from opening; it shows when the entry is
  // extracted.
  ASSERT_TRUE(with && without && wrong);
  EXPECT_EQ(with->ExtractEntry("Scripts/secret.txt"), std::optional<std::string>("hidden words"));
  EXPECT_FALSE(without->ExtractEntry("Scripts/secret.txt"));
  EXPECT_FALSE(wrong->ExtractEntry("Scripts/secret.txt"));
}

// An entry marked with an encryption the reader cannot undo (strong encryption) is absent, with or without a
// password, and the entries beside it still read.
TEST(ZipArchivePassword, EntryWithAnUnknownEncryptionIsAbsent) {
  std::string zip = ziptest::MakeZip({{"Scripts/strong.txt", "locked", false}, {"Scripts/plain.txt", "open", true}});
  // General-purpose flags: encrypted (bit 0) and strong encryption (bit 6), in the local and the central header.
  const auto mark = [&zip](size_t flags_at) { zip[flags_at] = static_cast<char>(zip[flags_at] | 0x41); };
  // The flags stand at offset 6 of a local header and offset 8 of a central one. strong.txt is
  // written first, so its local header is at byte 0 and the first central signature is its own;
  // searching from the end would mark plain.txt instead.
  mark(6);
  mark(zip.find("PK\x01\x02") + 8);
  for (const char* password : {"", "pa55word"}) {
    SCOPED_TRACE(password);
    auto archive = ZipArchive::OpenBuffer(zip, password);
    ASSERT_TRUE(archive);
    EXPECT_FALSE(archive->ExtractEntry("Scripts/strong.txt"));
    EXPECT_EQ(archive->ExtractEntry("Scripts/plain.txt"), std::optional<std::string>("open"));
  }
}

TEST(ZipNames, ConvertAndTurnBackslashes) {
  EXPECT_EQ(ZipNames::FromUtf8(kJapaneseName), L"Scripts/\u306F\u3058\u3081.txt");
  EXPECT_EQ(ZipNames::ToUtf8(L"Scripts/\u306F\u3058\u3081.txt"), kJapaneseName);
  EXPECT_EQ(ZipNames::WithForwardSlashes(std::string("a\\b\\c.txt")), "a/b/c.txt");
  // The wide overload gets a mixed path, which shows that slashes already turned the right way are
  // left as they are.
  EXPECT_EQ(ZipNames::WithForwardSlashes(tstring(L"a\\b/c.txt")), L"a/b/c.txt");
}

}  // namespace
