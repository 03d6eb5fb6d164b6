// LateLibrary: a library opened at its first use gives its functions, or says which library did not open or
// which function it lacks.
#include "90.Utility/Platform/LateLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "Utilities/ConsoleLog.h"

// Declared only: no library has it.
extern "C" size_t corvane_check_no_such_function(const char* text);

namespace {

#define CHECK_LIBC_FUNCTIONS(X) X(strlen)
#define CHECK_MISSING_FUNCTIONS(X) X(strlen) X(corvane_check_no_such_function)

CORVANE_LATE_FUNCTION_TABLE(LibcFunctions, CHECK_LIBC_FUNCTIONS)
CORVANE_LATE_FUNCTION_TABLE(MissingFunctions, CHECK_MISSING_FUNCTIONS)
// Kept by LateFunctions for the whole check run: used by one check only.
CORVANE_LATE_FUNCTION_TABLE(OnceMissingFunctions, CHECK_MISSING_FUNCTIONS)

TEST(LateLibrary, GivesTheFunctionsOfALibraryThatOpens) {
  qor::LateLibrary library("libm.so.6");
  double (*cosine)(double) = nullptr;
  library.Find(cosine, "cos");
  ASSERT_TRUE(library.Complete()) << library.Problem();
  ASSERT_NE(cosine, nullptr);
  EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(LateLibrary, NamesWhatWentWrong) {
  struct Case {
    const char* soname;
    const char* function;
    std::string problem_starts;
  };
  const Case cases[] = {
      {"libcorvane_no_such_library.so.1", "anything", "libcorvane_no_such_library.so.1 did not open ("},
      {"libm.so.6", "corvane_no_such_function", "libm.so.6 lacks corvane_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    qor::LateLibrary library(c.soname);
    void (*function)() = nullptr;
    library.Find(function, c.function);
    EXPECT_EQ(function, nullptr);
    EXPECT_FALSE(library.Complete());
    EXPECT_EQ(library.Problem().rfind(c.problem_starts, 0), 0u) << library.Problem();
  }
}

TEST(LateLibrary, OpenLateFunctionsFillsTheListOrLogsWhyNot) {
  corvane_test::ConsoleLog log;
  const auto found = qor::OpenLateFunctions<LibcFunctions>("libc.so.6", "texts cannot be counted");
  ASSERT_TRUE(found.loaded);
  ASSERT_NE(found.strlen, nullptr);
  EXPECT_EQ(found.strlen("four"), 4u);
  EXPECT_EQ(log.Take(), "");

  struct Case {
    const char* soname;
    bool (*loaded)(const char* soname);
    std::string line;
  };
  const Case cases[] = {
      {"libcorvane_no_such_library.so.1",
       [](const char* soname) {
         return qor::OpenLateFunctions<LibcFunctions>(soname, "texts cannot be counted").loaded;
       },
       "texts cannot be counted: libcorvane_no_such_library.so.1 did not open ("},
      {"libc.so.6",
       [](const char* soname) {
         return qor::OpenLateFunctions<MissingFunctions>(soname, "texts cannot be counted").loaded;
       },
       "texts cannot be counted: libc.so.6 lacks corvane_check_no_such_function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    EXPECT_FALSE(c.loaded(c.soname));
    const std::string logged = log.Take();
    EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
    // One line.
    EXPECT_EQ(logged.find(c.line, logged.find(c.line) + 1), std::string::npos) << logged;
  }
}

// The library is opened by the first call alone: every call gives the same functions, and a problem is logged once
// however often they are asked for.
TEST(LateLibrary, LateFunctionsOpensTheLibraryOnceAndLogsItsProblemOnce) {
  corvane_test::ConsoleLog log;
  const OnceMissingFunctions* first = nullptr;
  for (int call = 0; call < 3; ++call) {
    const OnceMissingFunctions& found =
        qor::LateFunctions<OnceMissingFunctions>("libc.so.6", "texts cannot be counted");
    EXPECT_FALSE(found.loaded);
    EXPECT_NE(found.strlen, nullptr);
    if (call == 0) first = &found;
    EXPECT_EQ(&found, first);
  }
  const std::string logged = log.Take();
  const std::string line = "texts cannot be counted: libc.so.6 lacks corvane_check_no_such_function";
  ASSERT_NE(logged.find(line), std::string::npos) << logged;
  EXPECT_EQ(logged.find(line, logged.find(line) + 1), std::string::npos) << logged;
}

// A library whose calls into other libraries are bound at their first call opens even when some of them are not
// there, as a linked library would start; bound as it opens, it says which one is missing. Perl's Fcntl module (of
// the essential perl-base) calls into the Perl interpreter, which this program does not have.
TEST(LateLibrary, ALibraryBoundAtFirstCallOpensWithoutWhatItCallsLater) {
  const char* module = "/usr/lib/x86_64-linux-gnu/perl-base/auto/Fcntl/Fcntl.so";
  qor::LateLibrary bound_now(module);
  EXPECT_FALSE(bound_now.Complete());
  EXPECT_NE(bound_now.Problem().find("undefined symbol: Perl_"), std::string::npos) << bound_now.Problem();

  qor::LateLibrary bound_later(module, qor::LateLibrary::Binding::at_first_call);
  void (*boot)() = nullptr;
  bound_later.Find(boot, "boot_Fcntl");
  EXPECT_TRUE(bound_later.Complete()) << bound_later.Problem();
  EXPECT_NE(boot, nullptr);
}

}  // namespace
