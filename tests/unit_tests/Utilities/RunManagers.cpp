// The runner's long-lived managers: put in place once per run, and around checks that need them gone.
#include "Utilities/RunManagers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "88.Managers/ResourceMgrs/AudioMgr/AudioMgr.h"
#include "Utilities/88.ManagersOverride/LogMgr/LogMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"

namespace corvane_check {

namespace {
void InstallRunLogMgr() { ::CLogMgr::SetInstance(std::make_unique<qortests::CLogMgr>()).SetActive(false); }

// The writer thread logs through the log manager: its queued writes end before the manager is replaced.
void DestroyLogMgrAfterQueuedWrites() {
  if (::CStreamLoadMgr::Exists()) ::CStreamLoadMgr::GetInstance().wait_for_background_writes();
  ::CLogMgr::DestroyInstance();
}
}  // namespace

void InstallRunManagers() {
  InstallRunLogMgr();
  // Empty directories: the read directory is the program's folder, the write directory what its settings say.
  ::CStreamLoadMgr::SetInstance(std::make_unique<qortests::CStreamLoadMgr>()).Init(L"", L"");
  qor::CAudioMgr::CreateInstance();
}

void RemoveRunManagers() {
  qor::CAudioMgr::DestroyInstance();
  ::CStreamLoadMgr::DestroyInstance();
  ::CLogMgr::DestroyInstance();
}

bool RunManagersInPlace() {
  return ::CLogMgr::Exists() && dynamic_cast<qortests::CLogMgr*>(&::CLogMgr::GetInstance()) &&
         ::CStreamLoadMgr::Exists() && dynamic_cast<qortests::CStreamLoadMgr*>(&::CStreamLoadMgr::GetInstance()) &&
         qor::CAudioMgr::Exists();
}

namespace {
class RunManagersKeeper : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& info) override {
    if (RunManagersInPlace()) return;
    std::fprintf(stderr, "note: %s.%s left the run's managers out or replaced; fresh ones are installed\n",
                 info.test_suite_name(), info.name());
    RemoveRunManagers();
    InstallRunManagers();
  }
};
}  // namespace

void KeepRunManagersAfterEveryCheck() {
  testing::UnitTest::GetInstance()->listeners().Append(new RunManagersKeeper);  // googletest owns it
}

WithoutRunManagers::WithoutRunManagers() : _were_installed(::CLogMgr::Exists() || ::CStreamLoadMgr::Exists()) {
  RemoveRunManagers();
}

WithoutRunManagers::~WithoutRunManagers() {
  // Whatever the check left installed goes first, so the run's managers come back without a clash.
  RemoveRunManagers();
  if (_were_installed) InstallRunManagers();
}

WithoutRunLogMgr::WithoutRunLogMgr() : _was_installed(::CLogMgr::Exists()) { DestroyLogMgrAfterQueuedWrites(); }

WithoutRunLogMgr::~WithoutRunLogMgr() {
  DestroyLogMgrAfterQueuedWrites();
  if (_was_installed) InstallRunLogMgr();
}

}  // namespace corvane_check
