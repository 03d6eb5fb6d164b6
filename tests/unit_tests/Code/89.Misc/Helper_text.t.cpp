// Case tables of the NHelper text helpers: UTF-8 conversion, quoting, trimming, padding, replacing,
// joining and the regular-expression helpers with invalid patterns.
#include <gtest/gtest.h>

#include "89.Misc/Helper.h"
#include "Code/89.Misc/ConsoleLogCapture.h"

using helper_checks::ConsoleLogOf;

// Encodes to UTF-8 and decodes again. The texts cover sequences of one to four bytes, the
// noncharacter U+FFFF and a leading byte-order mark, none of which may be dropped or changed.
TEST(HelperText, Utf8RoundTripKeepsEveryCodePoint) {
  const tstring texts[] = {
      L"",
      L"plain ascii",
      L"\u3053\u3093\u306b\u3061\u306f\u3000\u4e16\u754c",  // Japanese with an ideographic space
      L"\u00e9\u00e8 \u20ac \uffff",
      L"\U0001F600 beyond the basic plane",
      L"\uFEFFwith byte-order mark",
  };
  for (const tstring& text : texts) EXPECT_EQ(NHelper::s2ws(NHelper::ws2s(text)), text);
}

// Fixed byte strings pin each direction on its own, since a round trip would still pass if both
// directions shared the same mistake. For example, E3 81 82 carries the bits 0011, 000001 and
// 000010, which join to 0x3042.
TEST(HelperText, Utf8DecodesMultiByteSequences) {
  EXPECT_EQ(NHelper::s2ws("\xE3\x81\x82"), L"\u3042");
  EXPECT_EQ(NHelper::s2ws("\xEF\xBB\xBFx"), L"\uFEFFx");  // the byte-order mark is kept
  EXPECT_EQ(NHelper::s2ws("\xF0\x9F\x98\x80"), L"\U0001F600");
  EXPECT_EQ(NHelper::ws2s(L"\u3042"), "\xE3\x81\x82");
}

// A malformed sequence yields one U+FFFD however many bytes it spans: the four bytes F4 90 80 80
// give a single character. Decoding then goes on, so valid text on either side is kept.
TEST(HelperText, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    tstring expected;
  };
  // The first literal is split because b is a hex digit and would otherwise be read as part of the
  // \xFF escape.
  const Case cases[] = {
      {"a\xFF"
       "b",
       L"a\uFFFDb"},                              // a byte that never starts a sequence
      {"\x80", L"\uFFFD"},                        // a lone continuation byte
      {"\xE3\x81", L"\uFFFD"},                    // a sequence cut short at the end
      {"\xE3\x81x", L"\uFFFDx"},                  // a sequence cut short by an ASCII byte
      {"\xC0\xAF", L"\uFFFD"},                    // an overlong encoding of "/"
      {"\xED\xA0\x80", L"\uFFFD"},                // an encoded surrogate
      {"\xF4\x90\x80\x80", L"\uFFFD"},            // beyond U+10FFFF
      {"ok\xE3\x81\x82\xFF", L"ok\u3042\uFFFD"},  // valid text before the bad byte survives
  };
  // The failure label gives the byte count, as the bytes themselves are not valid UTF-8.
  for (const Case& c : cases) EXPECT_EQ(NHelper::s2ws(c.bytes), c.expected) << "bytes: " << c.bytes.size();
}

// Quotes are removed only as a pair, so a lone quote or a quote at just one end leaves the text
// unchanged. A backslash that does not precede a quote stays, as in a\b.
TEST(HelperText, RemoveQuotesTable) {
  struct Case {
    tstring text;
    tstring expected;
  };
  const Case cases[] = {
      {L"\"asdf\"", L"asdf"},
      {L"asdf", L"asdf"},
      {L"\"", L"\""},
      {L"\"\"", L""},
      {L"\"asdf", L"\"asdf"},
      {L"asdf\"", L"asdf\""},
      {LR"("abc\")", L"abc"},  // an escaped quote at the end stands in for the closing one
      {LR"("a\b")", LR"(a\b)"},
      // Nested quoting, one level per pass.
      {LR"("A \"B \\"C C\\" B\" A")", LR"(A "B \"C C\" B" A)"},
      {LR"("B \"C C\" B")", LR"(B "C C" B)"},
      {LR"("C C")", L"C C"},
  };
  for (const Case& c : cases) EXPECT_EQ(NHelper::RemoveQuotes(c.text), c.expected) << NHelper::ws2s(c.text);
  EXPECT_EQ(NHelper::AddQuotes(L""), L"\"\"");
  // Quotes inside the text are not escaped when the outer pair is added.
  EXPECT_EQ(NHelper::AddQuotes(L"a\"b"), L"\"a\"b\"");
}

// The expected values fix the order of the steps: a leading byte-order mark and a final carriage
// return go first, then the blanks at both ends. So " x \r" ends as "x", but in "x\r " the
// carriage return is not last and stays. Tabs and ideographic spaces are not treated as blanks.
TEST(HelperText, TrimTable) {
  struct Case {
    tstring text;
    tstring expected;
  };
  const Case cases[] = {
      {L"  ", L""},          {L"", L""},
      {L" asdf  ", L"asdf"}, {L" as  df  ", L"as  df"},
      {L"\tx", L"\tx"},  // only blanks go
      {L"\uFEFF x", L"x"},   {L"x\r", L"x"},
      {L"\uFEFF", L""},      {L"x\r ", L"x\r"},  // the carriage return is looked at before the blanks go
      {L" x \r", L"x"},      {L"\u3000x\u3000", L"\u3000x\u3000"},
  };
  for (const Case& c : cases) EXPECT_EQ(NHelper::trim(c.text), c.expected) << NHelper::ws2s(c.text);
}

TEST(HelperText, FirstCharInLineSkipsWhiteSpace) {
  EXPECT_EQ(NHelper::firstCharInLine(L"%Y"), L'%');
  EXPECT_EQ(NHelper::firstCharInLine(L" \t ~text"), L'~');
  EXPECT_EQ(NHelper::firstCharInLine(L"\r\n\v\fx"), L'x');
  // An empty line and one of nothing but white space both give 0, so a caller cannot tell them
  // apart by this result.
  EXPECT_EQ(NHelper::firstCharInLine(L""), 0);
  EXPECT_EQ(NHelper::firstCharInLine(L" \t  "), 0);
}

TEST(HelperText, PrefixAndSuffixTests) {
  EXPECT_TRUE(NHelper::strContainsStrAtStart(L"asdf", L"as"));
  EXPECT_TRUE(NHelper::strContainsStrAtEnd(L"asdf", L"df"));
  // An affix longer than the text gives false, whereas an empty affix matches any text.
  EXPECT_FALSE(NHelper::strContainsStrAtStart(L"as", L"asdf"));
  EXPECT_FALSE(NHelper::strContainsStrAtEnd(L"df", L"asdf"));
  EXPECT_TRUE(NHelper::strContainsStrAtStart(L"asdf", L""));
  EXPECT_TRUE(NHelper::strContainsStrAtEnd(L"asdf", L""));
  EXPECT_FALSE(NHelper::strContainsStrAtStart(L"asdf", L"df"));
}

TEST(HelperText, PaddingCountsTheLastLineInBytes) {
  EXPECT_EQ(NHelper::pad_string_to_match_string_length("asdf", "123456789"), "asdf     ");
  EXPECT_EQ(NHelper::pad_string_to_match_string_length("asdf123456789", "123456789"), "asdf123456789");
  // Only the part from the last line break on counts, and the break itself is included: 1 + 2
  // bytes against 5 leaves two blanks to add.
  EXPECT_EQ(NHelper::pad_string_to_match_string_length("ab\ncd", "12345"), "ab\ncd  ");
  EXPECT_EQ(NHelper::pad_string_to_match_string_length("", ""), "");
}

// The search resumes behind each inserted piece. Otherwise replacing "a" with "aa" would find its
// own output again and never end. An empty search text leaves the input as it is.
TEST(HelperText, ReplaceAllNeverSearchesInsertedText) {
  EXPECT_EQ(NHelper::ReplaceAll(tstring(L"aa"), L"a", L"aa"), L"aaaa");
  EXPECT_EQ(NHelper::ReplaceAll(tstring(L"abc"), L"", L"x"), L"abc");
  EXPECT_EQ(NHelper::ReplaceAll(tstring(L"a{b}{"), L"{", L"{{"), L"a{{b}{{");
  EXPECT_EQ(NHelper::ReplaceAll(std::string("aa"), "a", "aa"), "aaaa");
  EXPECT_EQ(NHelper::ReplaceAll(std::string("x-y-z"), "-", ""), "xyz");
  EXPECT_EQ(NHelper::ConvertToForwardSlashes(L"Images\\sub\\bg.png"), L"Images/sub/bg.png");
}

TEST(HelperText, JoiningTokens) {
  // An empty token at the start adds no blank, but one in the middle does, which is why the next
  // line expects two blanks between a and b.
  EXPECT_EQ(NHelper::joinWithSpaces({L"", L"a"}), L"a");
  EXPECT_EQ(NHelper::joinWithSpaces({L"a", L"", L"b"}), L"a  b");
  EXPECT_EQ(NHelper::joinWithSpaces({}), L"");
  // The second argument is the index of the first token to join, so 1 drops the command word. An
  // index past the end gives an empty text.
  EXPECT_EQ(NHelper::joinTokens({L"cmd", L"a", L"b"}, 1), L"a b");
  EXPECT_EQ(NHelper::joinTokens({L"cmd"}, 5), L"");
}

TEST(HelperText, RegexMatchesTheWholeText) {
  EXPECT_TRUE(NHelper::regexMatch(L"button_01", L"button_\\d+"));
  EXPECT_FALSE(NHelper::regexMatch(L"my_button_01", L"button_\\d+"));
  // Two dots match two Japanese characters, so matching works on wide characters and not on their
  // UTF-8 bytes.
  EXPECT_TRUE(NHelper::regexMatch(L"\u6587\u5b57", L".."));
  EXPECT_TRUE(NHelper::isValidRegex(L"a|b"));
}

TEST(HelperText, InvalidRegexIsLoggedOnceAndMatchesNothing) {
  // An invalid pattern is reported once and then remembered across calls. The text must therefore
  // stay unique to this case, or an earlier use in the same run would leave first_log empty.
  const tstring pattern = L"([unclosed-match-pattern";
  // Starts as true so that the later check for false proves the call wrote its result.
  bool first = true;
  const auto first_log = ConsoleLogOf(2, [&] { first = NHelper::regexMatch(L"anything", pattern); });
  bool second = true;
  const auto second_log = ConsoleLogOf(2, [&] { second = NHelper::regexMatch(L"anything", pattern); });
  EXPECT_FALSE(first);
  EXPECT_FALSE(second);
  // There is no captured text when a log manager takes the lines, so then only the return values
  // are checked. Both captures run under the same conditions, so testing the first one covers the
  // second.
  if (first_log) {
    EXPECT_NE(first_log->find("invalid regex: '([unclosed-match-pattern'"), std::string::npos) << *first_log;
    EXPECT_EQ(*second_log, "");
  }
}

TEST(HelperText, IsValidRegexLogsEveryInvalidPattern) {
  // Two passes with the same pattern must both log, unlike regexMatch, which reports a bad pattern
  // only the first time.
  for (int i = 0; i < 2; ++i) {
    bool valid = true;
    const auto log = ConsoleLogOf(2, [&] { valid = NHelper::isValidRegex(L"("); });
    EXPECT_FALSE(valid);
    if (log) {
      EXPECT_NE(log->find("invalid regex: '('"), std::string::npos) << *log;
    }
  }
}

TEST(HelperText, RegexReplaceUsesDollarReferences) {
  EXPECT_EQ(NHelper::regexReplace(L"hello world", L"(\\w+) (\\w+)", L"$2 $1"), L"world hello");
  EXPECT_EQ(NHelper::regexReplace(L"a-b-c", L"-", L"+"), L"a+b+c");
  EXPECT_EQ(NHelper::regexReplace(L"", L"x", L"[$&]"), L"");
  EXPECT_EQ(NHelper::RegexReplace_Optional(L"abc", L"b", L"[$&]"), L"a[b]c");
}

TEST(HelperText, RegexReplaceWithInvalidPatternGivesNoValue) {
  // Holds a value beforehand, so an empty optional can only come from the call. The source text is
  // empty too, which shows that the pattern is judged even when there is nothing to replace.
  std::optional<tstring> result = L"unset";
  const auto log = ConsoleLogOf(2, [&] { result = NHelper::regexReplace(L"", L"(", L"x"); });
  EXPECT_FALSE(result.has_value());
  if (log) {
    EXPECT_NE(log->find("invalid macro expression. src:(, dest:x"), std::string::npos) << *log;
  }
}

// Fixes the ECMAScript-style syntax that patterns and replacements may use. In a replacement, $&
// is the match, $` the text before it and $' the text after it, so replacing b in abc gives
// a[a|c]c. $$ is a literal dollar, and a group that took no part inserts nothing. x* also matches
// the empty text, once at each of the four positions around abc.
TEST(HelperText, RegexKeepsTheScriptPatternSyntax) {
  const struct {
    const wchar_t* text;
    const wchar_t* pattern;
    const wchar_t* replacement;
    const wchar_t* expected;
  } cases[] = {
      {L"key=value", L"^(\\w+)=(\\w+)$", L"$2=$1", L"value=key"},
      {L"cat and dog", L"cat|dog", L"pet", L"pet and pet"},
      {L"a1b22", L"[0-9]+", L"<$&>", L"a<1>b<22>"},
      {L"abc", L"b", L"[$`|$']", L"a[a|c]c"},
      {L"price", L"p", L"$$", L"$rice"},
      {L"ab", L"(a)(x)?b", L"[$2]", L"[]"},
      {L"abc", L"x*", L"-", L"-a-b-c-"},
      {L"end.", L"\\.$", L"!", L"end!"},
      {L"\u3042\u3044\u30a2", L"[\u3042-\u3093]", L"x", L"xx\u30a2"},
      {L"\u3042", L"\\u3042", L"y", L"y"},
      {L"aXbXc", L"(?:a|b)X", L"", L"c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.pattern));
    EXPECT_EQ(NHelper::regexReplace(c.text, c.pattern, c.replacement), tstring(c.expected));
  }
  EXPECT_TRUE(NHelper::regexMatch(L"obj_12", L"obj_(1|2)+"));
  EXPECT_FALSE(NHelper::regexMatch(L"obj_123", L"obj_(1|2)+"));
  // [^] is a negated empty set, which matches any character; a syntax that rejects an empty set
  // would fail here.
  EXPECT_TRUE(NHelper::regexMatch(L"a|b", L"[^]*"));
}

// A repeated group recursed once per character in the old matcher and ended the program on a long line.
TEST(HelperText, RegexOnAVeryLongTextGivesUpInsteadOfCrashing) {
  // This line is 50,001 characters long and would match (b|a)*c as a whole. Getting it back
  // unchanged therefore shows that the matcher stopped at a limit.
  tstring line;
  for (int i = 0; i < 25000; ++i) line += L"ab";
  line += L"c";
  const tstring only_a(50000, L'a');

  std::optional<tstring> replaced;
  bool matched = true;
  const auto log = ConsoleLogOf(2, [&] {
    replaced = NHelper::regexReplace(line, L"(b|a)*c", L"X");
    // The result is dropped on purpose: this repeats the pattern so that the log check below can
    // show it is reported only once.
    NHelper::regexReplace(line, L"(b|a)*c", L"X");
    matched = NHelper::regexMatch(only_a, L"(a|b)*[xz]");
  });
  EXPECT_EQ(replaced, line);  // a limit hit counts as no match
  EXPECT_FALSE(matched);
  // Searching on from every position of the line stops at a limit too.
  EXPECT_EQ(NHelper::regexReplace(only_a, L"(a|b)*[xz]", L"X"), only_a);
  // A short line under the same pattern still matches.
  EXPECT_EQ(NHelper::regexReplace(L"ababc", L"(b|a)*c", L"X"), L"X");
  if (log) {
    const std::string said = "counted as no match: '(b|a)*c'";
    // The message includes the pattern, so a report about the other pattern is not counted here.
    // If nothing is found, first + 1 wraps to 0 and the second search finds nothing either,
    // leaving only the first expectation to fail.
    const size_t first = log->find(said);
    EXPECT_NE(first, std::string::npos) << *log;
    EXPECT_EQ(log->find(said, first + 1), std::string::npos) << "logged once per pattern: " << *log;
  }
}
