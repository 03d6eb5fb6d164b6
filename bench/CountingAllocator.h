// Counts every allocation of a benchmark program, so that a benchmark can report what its work costs in
// allocations besides time. Include it in exactly one file of a program: it replaces the global operator new.
#pragma once

// The counting operator new hands out malloc'd memory that its operator delete frees; once inlined, the compiler
// takes that pairing for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace corvane_bench {
inline std::atomic<uint64_t> allocation_count{0};
}  // namespace corvane_bench

void* operator new(std::size_t size) {
  corvane_bench::allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
