// BackgroundWrites: the stream manager's one writer thread. Jobs run one after another in the order they were
// queued; until every queued job has ended, Wait() holds any other thread that is about to touch the write
// directory, so nothing ever sees a file a job is still writing. A deferred write holds its place in that order
// until the thread that queued it can make its job.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ConcurrentJobQueue;

class BackgroundWrites {
 public:
  BackgroundWrites();
  // Runs every job still queued, then ends the thread.
  ~BackgroundWrites();
  BackgroundWrites(const BackgroundWrites&) = delete;
  BackgroundWrites& operator=(const BackgroundWrites&) = delete;

  // Queues the job behind every job queued before it; runs it at once when the thread has ended. Behind a deferred
  // write of the calling thread it waits for that write's job to be made (without holding the caller).
  void Push(std::function<void()> job);
  // Returns once every job queued so far has ended; at once on the writer thread itself.
  void Wait();
  // Runs every job still queued and ends the thread; later jobs run at once on the caller's thread.
  void Stop();

  // Makes a write's job: given false it may give nothing yet (what the job needs is not ready), given true it
  // always gives the job, waiting for what it needs.
  using Deferred = std::function<std::function<void()>(bool wait)>;
  // A write whose job the calling thread makes later (PushReady, or when that thread next queues a write or
  // waits): it keeps its place before every write that thread queues after it. One thread (the first to defer a
  // write) owns the deferred writes; other threads' writes and waits do not wait for them.
  void PushDeferred(Deferred make);
  // Queues the deferred writes whose jobs are ready, in order, up to the first that is not. Owner thread only.
  void PushReady();

 private:
  void Run(const std::function<void()>& job);
  void Queue(std::function<void()> job);
  // On the owner thread: every deferred write is made (waiting as needed) and queued, in order.
  void MakeDeferred();

  std::mutex _mutex;
  std::condition_variable _done;
  uint64_t _pending = 0;
  bool _stopped = false;
  bool OwnsDeferred() const { return _deferred_owner.load() == std::this_thread::get_id(); }
  // Set once, by the first thread to defer a write; the list is touched by that thread only.
  std::atomic<std::thread::id> _deferred_owner{};
  std::vector<Deferred> _deferred;
  std::unique_ptr<ConcurrentJobQueue> _queue;
};
