#include "88.Managers/ResourceMgrs/00/BackgroundWrites.h"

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
  std::unique_lock lock(_mutex);
  _done.wait(lock, [this] { return _pending == 0; });
}

void BackgroundWrites::Stop() {
  {
    std::lock_guard lock(_mutex);
    if (_stopped) return;
    _stopped = true;
  }
  _queue->Stop();
  Wait();
}
