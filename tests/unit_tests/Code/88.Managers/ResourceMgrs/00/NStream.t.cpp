// Unit tests of NStream: the project path it keeps and its text decoded once from UTF-8.
#include "88.Managers/ResourceMgrs/00/NStream.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Each stream is built from a wide path and raw bytes, then asked for its UTF-8 path, which gains
// a slash only where none leads, or for its decoded text, compared by value and, across threads,
// by address.
TEST(NStreamTest, PathAlwaysBeginsWithASlash) {
  EXPECT_EQ(NStream(L"Scripts/はじめ.txt", "").getFilepathFromQorRoot(),
            "/Scripts/\xE3\x81\xAF\xE3\x81\x98\xE3\x82\x81.txt");
  EXPECT_EQ(NStream(L"/Scripts/a.txt", "").getFilepathFromQorRoot(), "/Scripts/a.txt");
}

TEST(NStreamTest, TextIsDecodedWithOrWithoutByteOrderMark) {
  const std::string japanese = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\n";  // こんにちは
  struct Case {
    std::string bytes;
    tstring text;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF" + japanese, L"こんにちは\n"},
      {japanese, L"こんにちは\n"},
      {"\xEF\xBB\xBF", L""},
      {"", L""},
      {"a\xEF\xBB\xBF", L"a\uFEFF"},  // only a leading mark is dropped
  };
  // A new stream for each case keeps text decoded earlier out of the comparison.
  for (const Case& c : cases) EXPECT_EQ(NStream(L"/a.txt", c.bytes).GetWText(), c.text);
}

TEST(NStreamTest, TextIsMadeOnceForAllThreads) {
  const NStream stream(L"/Scripts/a.txt", "\xEF\xBB\xBFline one\nline two");
  std::vector<const tstring*> seen(8, nullptr);
  std::vector<std::thread> readers;
  // The vector has its full size beforehand and each thread writes only its own slot, so no lock
  // is needed; `i` is copied because the loop goes on changing it.
  for (size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = &stream.GetWText(); });
  for (std::thread& reader : readers) reader.join();
  // Equal addresses show one shared string, where equal text could come from separate decodes.
  for (const tstring* text : seen) EXPECT_EQ(text, &stream.GetWText());
  EXPECT_EQ(stream.GetWText(), L"line one\nline two");
}

}  // namespace
