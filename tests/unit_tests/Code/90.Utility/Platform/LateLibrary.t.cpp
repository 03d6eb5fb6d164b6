// LateLibrary: a library opened at its first use gives its functions, or says which library did not open or
// which function it lacks.
#include "90.Utility/Platform/LateLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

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

}  // namespace
