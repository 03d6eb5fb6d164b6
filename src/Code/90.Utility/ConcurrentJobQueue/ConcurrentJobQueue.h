// ConcurrentJobQueue: a first-in-first-out queue of jobs run by a fixed set of worker threads;
// the log manager writes its lines through one, the stream manager fetches resources through another.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class ConcurrentJobQueue {
 public:
  // Starts `worker_count` workers; with 0 or less the queue never processes anything.
  explicit ConcurrentJobQueue(int worker_count);
  ~ConcurrentJobQueue();
  ConcurrentJobQueue(const ConcurrentJobQueue&) = delete;
  ConcurrentJobQueue& operator=(const ConcurrentJobQueue&) = delete;

  // Queues the job; the future becomes ready once it has run. Empty when the job is empty
  // or the queue does not process (no workers, or stopped).
  std::optional<std::future<void>> PushJob(std::function<void()> job);
  // Queues the job in the same order as PushJob, without a future to wait on (nothing is made for one). False when
  // the job is empty or the queue does not process. Without `wake`, a worker that sleeps is left asleep: the job
  // runs once a later push or Wake wakes one, or a worker still busy comes to it.
  bool PostJob(std::function<void()> job, bool wake = true);
  // Wakes one sleeping worker, so that jobs posted without a wake are run.
  void Wake();
  bool Is_Processing() const;
  // Destroys every waiting job unrun; its future then holds a broken promise.
  void ClearJobs();
  // Stops after every job queued so far has run. Never call it from one of this queue's jobs.
  void Stop();
  // Drops the waiting jobs, then stops. Never call it from one of this queue's jobs.
  void Stop_Immediate();

 private:
  void StartWorkers(int worker_count);
  void WorkerLoop();
  // Queues the job that sets the stop flag; empty when the queue refuses it.
  std::optional<std::future<void>> PushStopJob();
  void JoinWorkers();
  void RunLeftoverJobs();

  std::vector<std::thread> _workers;
  std::deque<std::function<void()>> _jobs;
  std::atomic<bool> _stop{false};
  std::condition_variable _wake;
  std::mutex _mutex;
  int _started_workers = 0;
};
