// A shared library that only some games use (fonts, archives) or that the GL driver need not see (the window's),
// opened at its first use instead of being linked: linked, it and the libraries it needs are mapped and relocated at
// every start, and every library loaded after them (the GL driver above all) looks its symbols up past theirs. Used
// by the window, font, archive, pattern, table, picture and sound code.
#pragma once

#include <string>

// Declares, inside a struct, a pointer for each function the X-macro LIST names (null until found), `loaded`, and
// `FindIn(library)`, which looks every one up: the struct qor::OpenLateFunctions fills.
#define CORVANE_LATE_FUNCTIONS(LIST)  \
  LIST(CORVANE_LATE_FUNCTION_POINTER) \
  bool loaded = false;                \
  void FindIn(::qor::LateLibrary& library) { LIST(CORVANE_LATE_FUNCTION_FIND) }
// `name` is the declared member's name here, which parentheses cannot enclose.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CORVANE_LATE_FUNCTION_POINTER(name) decltype(&::name) name = nullptr;
#define CORVANE_LATE_FUNCTION_FIND(name) library.Find(name, #name);
// Declares the struct `Name` of the functions the X-macro LIST names (CORVANE_LATE_FUNCTIONS).
#define CORVANE_LATE_FUNCTION_TABLE(Name, LIST) \
  struct Name {                                 \
    CORVANE_LATE_FUNCTIONS(LIST)                \
  };

namespace qor {

class LateLibrary {
 public:
  // When the library's own calls into the libraries it needs are bound: all as it opens (a missing one is then a
  // problem reported here), or each at its first call, as for a linked library (for a large library with many
  // dependencies that calls few of them, which makes the opening itself shorter).
  enum class Binding { now, at_first_call };

  // Opens the library by its file name (kept to itself); it stays open for good.
  explicit LateLibrary(const char* soname, Binding binding = Binding::now);
  LateLibrary(const LateLibrary&) = delete;
  LateLibrary& operator=(const LateLibrary&) = delete;

  // Sets `pointer` to the library's function `name`, null when the library lacks it (or did not open).
  template <class Function>
  void Find(Function*& pointer, const char* name) {
    pointer = reinterpret_cast<Function*>(Symbol(name));
  }
  // Whether the library opened and had every function asked for.
  bool Complete() const { return _problem.empty(); }
  // The first thing that went wrong, naming the library: "libzip.so.4 did not open (...)", "... lacks zip_open".
  const std::string& Problem() const { return _problem; }
  // Logs the problem as an error, after what it makes impossible: "<unusable>: <problem>".
  void LogProblem(const char* unusable) const;

 private:
  void* Symbol(const char* name);

  std::string _soname;
  void* _handle = nullptr;
  std::string _problem;
};

// Opens the library `soname` and looks up every function of `Functions` (a struct of CORVANE_LATE_FUNCTIONS); when
// it did not open or lacks one, `loaded` stays false and the problem is logged once, after `unusable` (what the game
// cannot do without it).
template <class Functions>
Functions OpenLateFunctions(const char* soname, const char* unusable,
                            LateLibrary::Binding binding = LateLibrary::Binding::now) {
  Functions found;
  LateLibrary library(soname, binding);
  found.FindIn(library);
  found.loaded = library.Complete();
  if (!found.loaded) library.LogProblem(unusable);
  return found;
}

// The functions of `Functions` from the library `soname`, opened by the first call (any thread) and kept for good, as
// OpenLateFunctions opens them; each struct comes from one library, so a later call's arguments change nothing.
template <class Functions>
const Functions& LateFunctions(const char* soname, const char* unusable,
                               LateLibrary::Binding binding = LateLibrary::Binding::now) {
  static const Functions functions = OpenLateFunctions<Functions>(soname, unusable, binding);
  return functions;
}

}  // namespace qor
