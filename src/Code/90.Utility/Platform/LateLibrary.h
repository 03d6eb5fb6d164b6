// A shared library that only some games use (fonts, archives), opened at its first use instead of being linked:
// linked, it and the libraries it needs are mapped and relocated at every start, and every library loaded after
// them (the GL driver above all) looks its symbols up past theirs. Used by the font and archive readers.
#pragma once

#include <string>

namespace qor {

class LateLibrary {
 public:
  // Opens the library by its file name (its symbols resolved now and kept to itself); it stays open for good.
  explicit LateLibrary(const char* soname);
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

 private:
  void* Symbol(const char* name);

  std::string _soname;
  void* _handle = nullptr;
  std::string _problem;
};

}  // namespace qor
