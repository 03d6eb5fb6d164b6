// The singleton holder: existence, the reports of a second creation and of a rebuild without an instance,
// installing a subclass, and silent destruction of an empty holder.
#include "90.Utility/Singleton/Singleton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "90.Utility/Platform/DebugStream.h"

namespace {

// A manager stand-in that counts its living instances.
class CountedMgr : public CoreUtility::Singleton<CountedMgr> {
 public:
  // Subclass constructors run through here too, so `alive` counts a DerivedMgr as well. The
  // default id 0 is what marks an instance made without arguments, as RecreateInstance makes it.
  explicit CountedMgr(int id = 0) : _id(id) { ++alive; }
  // Virtual because a DerivedMgr is installed and later destroyed as a CountedMgr.
  virtual ~CountedMgr() { --alive; }
  virtual std::string Name() const { return "base"; }
  int Id() const { return _id; }

  static inline int alive = 0;

 private:
  int _id;
};

// Differs from the base in both name and id (7), so a check can tell that the installed object is
// this one and was not cut down to its base.
class DerivedMgr : public CountedMgr {
 public:
  DerivedMgr() : CountedMgr(7) {}
  std::string Name() const override { return "derived"; }
};

// One report line: the condition text first, then the header's file and the line of the check.
bool IsCheckReport(const std::string& report, const std::string& condition) {
  // The condition must stand at position 0 with a space after it, so a report of `!m_instance`
  // does not pass for one of `m_instance`. The two later searches start at " file: ", which fixes
  // the order of the parts, and a single newline means exactly one report.
  const size_t file = report.find(" file: ");
  return report.rfind(condition + " ", 0) == 0 && file != std::string::npos &&
         report.find("Singleton.h", file) != std::string::npos && report.find(" line: ", file) != std::string::npos &&
         std::count(report.begin(), report.end(), '\n') == 1;
}

class SingletonTest : public testing::Test {
 protected:
  // The holder is static and outlives a test, so it is emptied on both sides of each one. This
  // relies on DestroyInstance accepting an empty holder.
  void SetUp() override { CountedMgr::DestroyInstance(); }
  void TearDown() override { CountedMgr::DestroyInstance(); }

  // The text reported on the error output while `action` ran.
  template <class Action>
  std::string ErrorOutputOf(Action action) {
    qor::DebugCapture capture;
    {
      // The redirect lives in an inner block so that it has ended before the captured text is
      // taken.
      qor::DebugRedirect redirect(qor::DebugChannel::error, &capture);
      action();
    }
    return capture.Take();
  }
};

}  // namespace

TEST_F(SingletonTest, ExistsFollowsCreationAndDestruction) {
  EXPECT_FALSE(CountedMgr::Exists());
  CountedMgr& created = CountedMgr::CreateInstance(3);
  EXPECT_TRUE(CountedMgr::Exists());
  EXPECT_EQ(&CountedMgr::GetInstance(), &created);
  EXPECT_EQ(CountedMgr::GetInstance().Id(), 3);
  CountedMgr::DestroyInstance();
  EXPECT_FALSE(CountedMgr::Exists());
  EXPECT_EQ(CountedMgr::alive, 0);
}

TEST_F(SingletonTest, SecondCreationReportsAndReplaces) {
  CountedMgr::CreateInstance(1);
  CountedMgr* second = nullptr;
  // The address is carried out through `second` because the helper returns only the reported text.
  const std::string report = ErrorOutputOf([&] { second = &CountedMgr::CreateInstance(2); });
  EXPECT_TRUE(IsCheckReport(report, "!m_instance")) << report;
  EXPECT_EQ(&CountedMgr::GetInstance(), second);
  EXPECT_EQ(CountedMgr::GetInstance().Id(), 2);
  EXPECT_EQ(CountedMgr::alive, 1);  // the first instance was destroyed
}

TEST_F(SingletonTest, SetInstanceInstallsASubclass) {
  const std::string report = ErrorOutputOf([] { CountedMgr::SetInstance(std::make_unique<DerivedMgr>()); });
  EXPECT_EQ(report, "");
  EXPECT_EQ(CountedMgr::GetInstance().Name(), "derived");
  EXPECT_EQ(CountedMgr::GetInstance().Id(), 7);
}

TEST_F(SingletonTest, SetInstanceOverAnInstanceReportsAndReplaces) {
  CountedMgr::CreateInstance(1);
  const std::string report = ErrorOutputOf([] { CountedMgr::SetInstance(std::make_unique<DerivedMgr>()); });
  EXPECT_TRUE(IsCheckReport(report, "!m_instance")) << report;
  EXPECT_EQ(CountedMgr::GetInstance().Name(), "derived");
  // One instance alive means that the replaced base object was destroyed and that the subclass was
  // counted through the base constructor.
  EXPECT_EQ(CountedMgr::alive, 1);
}

TEST_F(SingletonTest, RecreateReplacesWithADefaultInstance) {
  CountedMgr::CreateInstance(5);
  const std::string report = ErrorOutputOf([] { CountedMgr::RecreateInstance(); });
  EXPECT_EQ(report, "");
  // The id falls from 5 to the default 0: the old argument is not carried over.
  EXPECT_EQ(CountedMgr::GetInstance().Id(), 0);
  EXPECT_EQ(CountedMgr::alive, 1);
}

TEST_F(SingletonTest, RecreateWithoutInstanceReportsAndStillCreates) {
  const std::string report = ErrorOutputOf([] { CountedMgr::RecreateInstance(); });
  // The opposite condition to a second creation: here the missing instance is what gets reported.
  EXPECT_TRUE(IsCheckReport(report, "m_instance")) << report;
  EXPECT_TRUE(CountedMgr::Exists());
  EXPECT_EQ(CountedMgr::alive, 1);
}

TEST_F(SingletonTest, DestroyOnEmptyHolderIsSilent) {
  // SetUp has already emptied the holder, so both calls meet an empty one.
  const std::string report = ErrorOutputOf([] {
    CountedMgr::DestroyInstance();
    CountedMgr::DestroyInstance();
  });
  EXPECT_EQ(report, "");
  EXPECT_FALSE(CountedMgr::Exists());
}
