// Scenarios of the job queue: one and many workers, both ways of stopping, dropped and refused jobs, background
// workers.
#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace {

constexpr int aim_count = 10000;

void PushCountingJobs(ConcurrentJobQueue& queue, std::atomic<int>& count) {
  for (int i = 0; i < aim_count; ++i) queue.PushJob([&count]() { ++count; });
}

}  // namespace

TEST(ConcurrentJobQueue, SingleWorker) {
  std::atomic<int> count = 0;
  ConcurrentJobQueue queue(1);
  PushCountingJobs(queue, count);
  queue.Stop();
  ASSERT_EQ(count, aim_count);
  queue.Stop();
  ASSERT_FALSE(queue.Is_Processing());
  ASSERT_FALSE(queue.PushJob([]() {}).has_value());
}

TEST(ConcurrentJobQueue, MultiWorker) {
  std::atomic<int> count = 0;
  ConcurrentJobQueue queue(32);
  PushCountingJobs(queue, count);
  queue.Stop();
  ASSERT_EQ(count, aim_count);
  queue.Stop();
  ASSERT_FALSE(queue.Is_Processing());
  ASSERT_FALSE(queue.PushJob([]() {}).has_value());
}

TEST(ConcurrentJobQueue, SingleWorker_Immediate) {
  std::atomic<int> count = 0;
  ConcurrentJobQueue queue(1);
  PushCountingJobs(queue, count);
  queue.Stop_Immediate();
  queue.Stop_Immediate();
  ASSERT_FALSE(queue.Is_Processing());
  ASSERT_FALSE(queue.PushJob([]() {}).has_value());
}

TEST(ConcurrentJobQueue, MultiWorker_Immediate) {
  std::atomic<int> count = 0;
  ConcurrentJobQueue queue(16);
  PushCountingJobs(queue, count);
  queue.Stop_Immediate();
  queue.Stop_Immediate();
  ASSERT_FALSE(queue.Is_Processing());
  ASSERT_FALSE(queue.PushJob([]() {}).has_value());
}

TEST(ConcurrentJobQueue, EmptyCallableIsRefusedWhileProcessing) {
  ConcurrentJobQueue queue(1);
  ASSERT_TRUE(queue.Is_Processing());
  EXPECT_FALSE(queue.PushJob(std::function<void()>{}).has_value());
  EXPECT_TRUE(queue.Is_Processing());
}

TEST(ConcurrentJobQueue, QueueWithoutWorkersRefusesEveryJob) {
  for (int workers : {0, -3}) {
    ConcurrentJobQueue queue(workers);
    EXPECT_FALSE(queue.Is_Processing());
    EXPECT_FALSE(queue.PushJob([]() {}).has_value());
    queue.Stop();
    queue.Stop_Immediate();
    EXPECT_FALSE(queue.Is_Processing());
  }
}

TEST(ConcurrentJobQueue, SingleWorkerRunsJobsInPushOrder) {
  std::vector<int> order;
  ConcurrentJobQueue queue(1);
  for (int i = 0; i < 100; ++i) queue.PushJob([&order, i]() { order.push_back(i); });
  queue.Stop();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

// Jobs posted without a future keep their place among pushed ones; a queue that does not process refuses them.
TEST(ConcurrentJobQueue, PostedJobsRunInOrderWithPushedOnes) {
  std::vector<int> order;
  ConcurrentJobQueue queue(1);
  EXPECT_FALSE(queue.PostJob(std::function<void()>{}));
  for (int i = 0; i < 100; ++i) {
    if (i % 3 == 0) {
      ASSERT_TRUE(queue.PushJob([&order, i]() { order.push_back(i); }).has_value());
    } else {
      ASSERT_TRUE(queue.PostJob([&order, i]() { order.push_back(i); }));
    }
  }
  std::optional<std::future<void>> last = queue.PushJob([]() {});
  ASSERT_TRUE(last.has_value());
  last->wait();  // every job before it has run
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
  queue.Stop();
  EXPECT_FALSE(queue.PostJob([]() {}));
  ConcurrentJobQueue idle(0);
  EXPECT_FALSE(idle.PostJob([]() {}));
}

TEST(ConcurrentJobQueue, FutureOfJobDroppedByClearJobsHoldsBrokenPromise) {
  ConcurrentJobQueue queue(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  auto blocker = queue.PushJob([&started, released]() {
    started.set_value();
    released.wait();
  });
  started.get_future().wait();  // the only worker is busy now, so the next job waits in the queue

  bool dropped_job_ran = false;
  auto dropped = queue.PushJob([&dropped_job_ran]() { dropped_job_ran = true; });
  ASSERT_TRUE(dropped.has_value());
  queue.ClearJobs();

  ASSERT_EQ(dropped->wait_for(std::chrono::seconds(0)), std::future_status::ready);
  try {
    dropped->get();
    FAIL() << "a dropped job's future must hold an error";
  } catch (const std::future_error& error) {
    EXPECT_EQ(error.code(), std::future_errc::broken_promise);
  }

  release.set_value();
  blocker->get();
  queue.Stop();
  EXPECT_FALSE(dropped_job_ran);
}

// The workers are background threads: waking one (a logged line, a queued write) does not put aside the thread that
// queued the job.
TEST(ConcurrentJobQueue, WorkersRunAsBackgroundThreads) {
  ConcurrentJobQueue queue(2);
  std::optional<std::future<void>> done;
  int policy = -1;
  done = queue.PushJob([&policy] { policy = sched_getscheduler(0); });
  ASSERT_TRUE(done);
  done->wait();
  EXPECT_EQ(policy, SCHED_BATCH);
  queue.Stop();
}

// A job posted without a wake still runs, in its place in the queue: woken by Wake, or by the next push.
TEST(ConcurrentJobQueue, JobsPostedWithoutAWakeRunInOrderOnceAWorkerIsWoken) {
  ConcurrentJobQueue queue(1);
  std::vector<int> order;
  std::promise<void> ran;
  ASSERT_TRUE(queue.PostJob([&order] { order.push_back(1); }, false));
  ASSERT_TRUE(queue.PostJob([&order] { order.push_back(2); }, false));
  ASSERT_TRUE(queue.PostJob(
      [&order, &ran] {
        order.push_back(3);
        ran.set_value();
      },
      false));
  queue.Wake();
  ran.get_future().wait();
  ASSERT_TRUE(queue.PostJob([&order] { order.push_back(4); }, false));
  std::optional<std::future<void>> pushed = queue.PushJob([&order] { order.push_back(5); });
  ASSERT_TRUE(pushed.has_value());
  pushed->wait();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
  queue.Stop();
  EXPECT_FALSE(queue.PostJob([] {}, false));
}
