// Checks of the parser's script text reader: every read, tell, seek and flag answers as a std::wistringstream
// over the same text does, step for step, for texts with and without a last line end, empty lines and
// carriage returns.
#include "88.Managers/ParserMgr/Parser/ScriptText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using qor::ScriptText;

// One step on both readers: a line read, a tell, a seek to a place, a clear, or the end flag set.
struct Step {
  enum Kind { read, tell, seek, clear, set_eof } kind;
  std::streamoff place = 0;
};

struct Case {
  const wchar_t* text;
  std::vector<Step> steps;
};

std::string Describe(const std::wistringstream& stream) { return std::to_string(static_cast<int>(stream.rdstate())); }

void RunBoth(const Case& test) {
  std::wistringstream stream;
  stream.str(test.text);
  ScriptText reader;
  reader.str(test.text);
  tstring from_stream = L"before";
  tstring from_reader = L"before";
  for (size_t i = 0; i < test.steps.size(); ++i) {
    const Step& step = test.steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + ", stream state " + Describe(stream));
    switch (step.kind) {
      case Step::read:
        std::getline(stream, from_stream);
        reader.getline(from_reader);
        EXPECT_EQ(from_reader, from_stream);
        break;
      case Step::tell:
        EXPECT_EQ(reader.tellg(), static_cast<std::streamoff>(stream.tellg()));
        break;
      case Step::seek:
        stream.seekg(step.place);
        reader.seekg(step.place);
        break;
      case Step::clear:
        stream.clear();
        reader.clear();
        break;
      case Step::set_eof:
        stream.setstate(std::ios::eofbit);
        reader.setstate(std::ios::eofbit);
        break;
    }
    EXPECT_EQ(reader.rdstate(), stream.rdstate());
    EXPECT_EQ(reader.eof(), stream.eof());
  }
}

TEST(ScriptTextTest, ReadsTellsAndSeeksAsAStringStream) {
  const Step r{Step::read};
  const Step t{Step::tell};
  const Step c{Step::clear};
  const Step e{Step::set_eof};
  const auto s = [](std::streamoff place) { return Step{Step::seek, place}; };
  const std::vector<Case> cases = {
      // A last line end gives one more, empty, line; the read after it fails.
      {L"var x = 1\nvar y = 2\n", {t, r, t, r, t, r, t, r, t}},
      // No last line end: the last line sets the end flag, the tell after it fails.
      {L"a\nb", {r, t, r, t, r}},
      {L"", {t, r, t, r}},
      {L"\n\n\r\n", {r, r, r, t, r, t}},
      // A line put back: the stream is cleared and sent back to the line's start.
      {L"one\ntwo\nthree", {r, t, r, c, s(4), t, r, r, c, s(8), r, t}},
      // Seeks to the end, past it, and on a failed stream.
      {L"ab\ncd\n", {s(6), t, r, c, s(7), t, c, s(3), r, t}},
      {L"ab\ncd", {r, r, r, s(0), r, c, s(0), r}},
      // A place taken from an index that says the read stopped at the end.
      {L"bookmark b\n", {s(11), e, t, r, c, s(0), r}},
      {L"x\u3000y\nz", {r, t, r, t}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    RunBoth(cases[i]);
  }
}

TEST(ScriptTextTest, NewTextReadsFromItsStartAndKeepsTheState) {
  ScriptText reader;
  reader.str(L"a\nb");
  tstring line;
  reader.getline(line);
  reader.getline(line);
  ASSERT_TRUE(reader.eof());
  reader.str(L"c\n");
  EXPECT_TRUE(reader.eof());
  reader.clear();
  reader.getline(line);
  EXPECT_EQ(line, L"c");
  EXPECT_EQ(reader.view(), L"c\n");
}

}  // namespace
