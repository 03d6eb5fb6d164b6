// Sets one decode budget for the length of a check and gives the one before back.
#pragma once

#include <cstdint>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

namespace corvane_test {

class DecodeBudgetScope {
 public:
  DecodeBudgetScope(qor::DecodeBudget::Kind kind, uint64_t bytes)
      : _kind(kind), _before(qor::DecodeBudget::Bytes(kind)) {
    qor::DecodeBudget::SetBytes(kind, bytes);
  }
  ~DecodeBudgetScope() { qor::DecodeBudget::SetBytes(_kind, _before); }
  DecodeBudgetScope(const DecodeBudgetScope&) = delete;
  DecodeBudgetScope& operator=(const DecodeBudgetScope&) = delete;

 private:
  qor::DecodeBudget::Kind _kind;
  uint64_t _before;
};

}  // namespace corvane_test
