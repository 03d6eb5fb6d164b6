#include "88.Managers/ResourceMgrs/00/BackgroundWrites.h"

#include <cstddef>
#include <exception>
#include <string>

#include "90.Utility/ConcurrentJobQueue/ConcurrentJobQueue.h"
#include "90.Utility/Log/Log.h"

namespace {
// Set on the writer thread while it runs a job: its own reads and writes never wait for themselves.
thread_local bool t_running_write = false;
}  // namespace

BackgroundWrites::BackgroundWrites() : _queue(std::make_unique<ConcurrentJobQueue>(1)) {}

BackgroundWrites::~BackgroundWrites() { Stop(); }

void BackgroundWrites::Push(std::function<void()> job) {
  if (!job) return;
  // Behind the owner's deferred writes it takes its place among them, ready at once: queuing it does not wait for
  // what they wait for.
  if (OwnsDeferred() && !_deferred.empty()) {
    _deferred.push_back([job = std::move(job)](bool) { return job; });
    return;
  }
  Queue(std::move(job));
}

void BackgroundWrites::PushDeferred(Deferred make) {
  if (!make) return;
  std::thread::id none;
  _deferred_owner.compare_exchange_strong(none, std::this_thread::get_id());
  // Another thread's deferred write is made at once, so the owner's order is never waited on from elsewhere.
  if (!OwnsDeferred()) {
    Queue(make(true));
    return;
  }
  _deferred.push_back(std::move(make));
}

void BackgroundWrites::PushReady() {
  if (!OwnsDeferred() || _deferred.empty()) return;
  // Taken first: a job made here may defer or queue writes of its own, which come after it.
  std::vector<Deferred> deferred = std::move(_deferred);
  _deferred.clear();
  size_t made = 0;
  for (; made < deferred.size(); ++made) {
    std::function<void()> job = deferred[made](false);
    if (!job) break;
    Queue(std::move(job));
  }
  deferred.erase(deferred.begin(), deferred.begin() + static_cast<std::ptrdiff_t>(made));
  for (Deferred& later : _deferred) deferred.push_back(std::move(later));
  _deferred = std::move(deferred);
}

void BackgroundWrites::MakeDeferred() {
  if (!OwnsDeferred() || _deferred.empty()) return;
  // Taken first: a job made here may queue writes of its own.
  std::vector<Deferred> deferred = std::move(_deferred);
  _deferred.clear();
  for (Deferred& make : deferred) Queue(make(true));
}

// Every caller moves its job in, and the task below takes one copy, as a const reference would too: the job must
// stay here for the run at the end when the queue refuses the task.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void BackgroundWrites::Queue(std::function<void()> job) {
  if (!job) return;
  {
    std::lock_guard lock(_mutex);
    if (!_stopped) {
      ++_pending;
      // The counter goes up before the job is queued, so a Wait() right after this call always waits for it.
      if (_queue->PostJob([this, job] {
            Run(job);
            std::lock_guard done_lock(_mutex);
            if (--_pending == 0) _done.notify_all();
          }))
        return;
      --_pending;
    }
  }
  // No thread (stopped, or the queue refused the job): the job runs here, before the caller goes on.
  Run(job);
}

void BackgroundWrites::Run(const std::function<void()>& job) {
  const bool was_running = t_running_write;
  t_running_write = true;
  try {
    job();
  } catch (const std::exception& error) {
    LogOrConsole(kLogError, std::string("a background write ended with an error: ") + error.what());
  }
  t_running_write = was_running;
}

void BackgroundWrites::Wait() {
  if (t_running_write) return;
  MakeDeferred();
  std::unique_lock lock(_mutex);
  _done.wait(lock, [this] { return _pending == 0; });
}

void BackgroundWrites::Stop() {
  MakeDeferred();
  {
    std::lock_guard lock(_mutex);
    if (_stopped) return;
    _stopped = true;
  }
  _queue->Stop();
  Wait();
}
