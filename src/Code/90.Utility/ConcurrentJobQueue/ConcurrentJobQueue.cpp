// The worker loop, pushing and the two ways of stopping of ConcurrentJobQueue.
#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"

#include <memory>
#include <system_error>
#include <utility>

#include "90.Utility/Platform/Process.h"

ConcurrentJobQueue::ConcurrentJobQueue(int worker_count) { StartWorkers(worker_count); }

ConcurrentJobQueue::~ConcurrentJobQueue() { Stop(); }

void ConcurrentJobQueue::StartWorkers(int worker_count) {
  if (worker_count <= 0) return;
  _workers.reserve(static_cast<size_t>(worker_count));
  try {
    for (int i = 0; i < worker_count; ++i) _workers.emplace_back([this] { WorkerLoop(); });
  } catch (const std::system_error&) {
    // Let the workers already running end before the error leaves the constructor.
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
    JoinWorkers();
    throw;
  }
  _started_workers = worker_count;
}

void ConcurrentJobQueue::WorkerLoop() {
  qor::Process::RunAsBackgroundThread();
  while (!_stop.load()) {
    std::function<void()> job;
    {
      std::unique_lock lock(_mutex);
      _wake.wait(lock, [this] { return _stop.load() || !_jobs.empty(); });
      if (_stop.load()) return;  // jobs still waiting stay for Stop or the destructor
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    if (job) job();
  }
}

std::optional<std::future<void>> ConcurrentJobQueue::PushJob(std::function<void()> job) {
  if (!job || !Is_Processing()) return std::nullopt;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> future = done->get_future();
  {
    std::lock_guard lock(_mutex);
    _jobs.emplace_back([job = std::move(job), done] {
      job();
      done->set_value();
    });
  }
  _wake.notify_one();
  return future;
}

bool ConcurrentJobQueue::PostJob(std::function<void()> job, bool wake) {
  if (!job || !Is_Processing()) return false;
  {
    std::lock_guard lock(_mutex);
    _jobs.push_back(std::move(job));
  }
  if (wake) _wake.notify_one();
  return true;
}

void ConcurrentJobQueue::Wake() { _wake.notify_one(); }

bool ConcurrentJobQueue::Is_Processing() const { return !_stop.load() && _started_workers > 0; }

void ConcurrentJobQueue::ClearJobs() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(_mutex);
    dropped.swap(_jobs);
  }
  // `dropped` is destroyed here, outside the lock: each dropped promise breaks.
}

std::optional<std::future<void>> ConcurrentJobQueue::PushStopJob() {
  return PushJob([this] {
    // Set under the lock so that no worker can miss the wake-up between its test and its wait.
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_all();
  });
}

void ConcurrentJobQueue::Stop() {
  if (_stop.load()) return;
  std::optional<std::future<void>> stopped = PushStopJob();
  if (!stopped) return;
  stopped->wait();  // first in, first out: every earlier job has been taken by now
  JoinWorkers();
  RunLeftoverJobs();
}

void ConcurrentJobQueue::Stop_Immediate() {
  if (_stop.load()) return;
  ClearJobs();
  std::optional<std::future<void>> stopped = PushStopJob();
  if (!stopped) return;
  stopped->wait();
  JoinWorkers();
}

void ConcurrentJobQueue::JoinWorkers() {
  for (std::thread& worker : _workers) {
    if (worker.joinable()) worker.join();
  }
}

void ConcurrentJobQueue::RunLeftoverJobs() {
  // Jobs pushed by other threads behind the stop job; each runs outside the lock.
  while (true) {
    std::function<void()> job;
    {
      std::lock_guard lock(_mutex);
      if (_jobs.empty()) return;
      job = std::move(_jobs.front());
      _jobs.pop_front();
    }
    if (job) job();
  }
}
