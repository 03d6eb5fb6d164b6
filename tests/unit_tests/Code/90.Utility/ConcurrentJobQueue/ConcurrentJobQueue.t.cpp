// Scenarios of the job queue: one and many workers, both ways of stopping, dropped and refused jobs.
#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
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

namespace {

// Waits up to `limit` for `count` to reach `aim`.
bool CountReaches(const std::atomic<int>& count, int aim, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (count.load() < aim) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

// Quietly posted jobs wake nobody, yet none is stranded: each is run in queue order at the drain interval, when
// enough of them wait, when a woken job follows, or at Stop.
TEST(ConcurrentJobQueue, QuietlyPostedJobsRunInOrderWithoutAWakeUp) {
  using std::chrono::milliseconds;
  using std::chrono::hours;
  enum class Then { nothing, woken_post, pushed_job, stop, threshold };
  struct Case {
    const char* name;
    std::chrono::milliseconds interval;
    int jobs;
    Then then;
  };
  const int many = static_cast<int>(ConcurrentJobQueue::wake_threshold);
  const std::vector<Case> cases = {
      {"drain interval", milliseconds(5), 10, Then::nothing},
      {"no interval: woken as PostJob", milliseconds(0), 10, Then::nothing},
      {"a woken post follows", hours(1), 10, Then::woken_post},
      {"a pushed job follows", hours(1), 10, Then::pushed_job},
      {"stop", hours(1), 10, Then::stop},
      {"many waiting", hours(1), 4 * many, Then::threshold},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> order;
    std::atomic<int> ran = 0;
    ConcurrentJobQueue queue(1, c.interval);
    for (int i = 0; i < c.jobs; ++i) {
      ASSERT_TRUE(queue.PostJobQuietly([&order, &ran, i]() {
        order.push_back(i);
        ++ran;
      }));
    }
    int expected = c.jobs;
    switch (c.then) {
      case Then::nothing:
      case Then::threshold:
        break;
      case Then::woken_post:
        ASSERT_TRUE(queue.PostJob([&order, &ran, expected]() {
          order.push_back(expected);
          ++ran;
        }));
        ++expected;
        break;
      case Then::pushed_job: {
        std::optional<std::future<void>> done = queue.PushJob([&order, &ran, expected]() {
          order.push_back(expected);
          ++ran;
        });
        ASSERT_TRUE(done.has_value());
        done->wait();
        ++expected;
        break;
      }
      case Then::stop:
        queue.Stop();
        break;
    }
    // Never `wake_threshold` jobs wait without a worker woken for them; fewer may wait for the interval or Stop.
    const int before_stop = c.then == Then::threshold ? expected - many + 1 : expected;
    ASSERT_TRUE(CountReaches(ran, before_stop, milliseconds(20000))) << ran.load() << " of " << before_stop;
    queue.Stop();
    ASSERT_EQ(order.size(), static_cast<size_t>(expected));
    for (int i = 0; i < expected; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_FALSE(queue.PostJobQuietly([]() {}));
  }
  ConcurrentJobQueue idle(0, std::chrono::milliseconds(5));
  EXPECT_FALSE(idle.PostJobQuietly([]() {}));
  EXPECT_FALSE(idle.PostJobQuietly(std::function<void()>{}));
}
