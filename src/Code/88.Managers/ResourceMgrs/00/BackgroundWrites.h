// BackgroundWrites: the stream manager's one writer thread. Jobs run one after another in the order they were
// queued; until every queued job has ended, Wait() holds any other thread that is about to touch the write
// directory, so nothing ever sees a file a job is still writing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class ConcurrentJobQueue;

class BackgroundWrites {
 public:
  BackgroundWrites();
  // Runs every job still queued, then ends the thread.
  ~BackgroundWrites();
  BackgroundWrites(const BackgroundWrites&) = delete;
  BackgroundWrites& operator=(const BackgroundWrites&) = delete;

  // Queues the job behind every job queued before it; runs it at once when the thread has ended.
  void Push(std::function<void()> job);
  // Returns once every job queued so far has ended; at once on the writer thread itself.
  void Wait();
  // Runs every job still queued and ends the thread; later jobs run at once on the caller's thread.
  void Stop();

 private:
  void Run(const std::function<void()>& job);

  std::mutex _mutex;
  std::condition_variable _done;
  uint64_t _pending = 0;
  bool _stopped = false;
  std::unique_ptr<ConcurrentJobQueue> _queue;
};
