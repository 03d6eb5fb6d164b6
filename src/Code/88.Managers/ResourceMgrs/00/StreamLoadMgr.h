// CStreamLoadMgr: the engine's one gateway to files (read, read-data and write directories), with the
// stream cache and background fetch. Every resource manager, the XML helpers and the log reach files through it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

class BackgroundWrites;
class ConcurrentJobQueue;

class CStreamLoadMgr : public CoreUtility::Singleton<CStreamLoadMgr> {
 public:
  // The directory a project path is resolved in.
  enum class GetPath : int32_t {
    read_dir = 0,       // the read directory (the project)
    read_data_dir = 1,  // its "Data/" folder, where the game's content lies
    write_dir = 2,      // save slots, screenshots, the log, settings written back
  };

  // Answers of TriggerFetchResource_IfNeeded.
  enum FetchResult : uint8_t {
    fetch_failed = 0,       // an earlier background load failed, or the file cannot be loaded now
    fetch_pending = 1,      // queued or being loaded on a worker
    fetch_available = 2,    // in the cache
    fetch_not_handled = 3,  // not served from the cache, or no worker: the caller loads it itself
  };

  // Starts the background-fetch queue with that many workers (0: no background fetch).
  explicit CStreamLoadMgr(uint8_t worker_count);
  virtual ~CStreamLoadMgr();
  CStreamLoadMgr(const CStreamLoadMgr&) = delete;
  CStreamLoadMgr& operator=(const CStreamLoadMgr&) = delete;
  // Lets every queued write end while the manager is still reachable, then destroys it.
  static void DestroyInstance();

  // ---- directories and files ----
  // Fixes the directories (empty: computed), makes the write folders and checks that writing works. Fails when
  // the settings name a per-user project folder that is not one plain folder name, when a folder cannot be made or
  // the write directory takes no file; InitProblem then says which and why.
  bool Init(const tstring& read_directory, const tstring& write_directory);
  // Why the write directory cannot be used, naming the folder or setting and the reason; empty while it can.
  std::string InitProblem();
  const tstring& GetReadDirectory();
  const tstring& GetReadDataDirectory();
  // Empty when the settings' project folder is refused (see Init).
  const tstring& GetWriteDirectory();
  // The running executable's folder, ending in "/" ("./" when unknown).
  static tstring base_executable_location();
  tstring get_filepath_prefix(GetPath path_type);
  // The one place where a project path becomes a file-system path (UTF-8): backslashes become "/", one
  // leading "/" is dropped; paths that would leave the directory ("..", absolute, drive letters, NUL) are
  // refused with a log line and give no result.
  std::optional<std::string> get_full_path(const tstring& filepath, GetPath path_type);

  // The whole file, or empty when it is missing, unreadable or refused.
  std::string read(const tstring& filepath, GetPath path_type);
  // Creates or replaces the file with exactly these bytes (through a temporary file renamed over it). Of the folders,
  // only a write folder the start-up made (WriteFolders) that has gone since is made again, like any write path.
  bool write(const tstring& filepath, GetPath path_type, std::string_view bytes);
  // The folders Init makes in the write directory: "SaveData/", "Screenshots/" and the settings folder.
  static const std::vector<tstring>& WriteFolders();
  // Replaces whatever stands at a path that get_full_path gave with a new file holding `bytes`, and returns it
  // open for reading and appending (-1 when it cannot be made; the caller closes it). Like `write`, the file is made
  // beside the path and renamed over it, so a link or a second name of another file in its place is replaced, never
  // followed.
  static int replace_and_keep_open(const std::string& full_path, std::string_view bytes);
  // Writes all the bytes to the open descriptor, going on after a short write or an interrupting signal; false
  // on an error.
  static bool write_all(int fd, std::string_view bytes);
  // Deletes the file (or an empty folder); an empty path gives false.
  bool remove(const tstring& filepath, GetPath path_type);

  // ---- writes on the writer thread ----
  // Runs the job on the one writer thread, after every job queued before it. Until it has ended, every
  // write-directory path resolved on another thread (get_full_path) waits for it, so readers, removers and later
  // writers of the write directory only ever see whole files. Behind a write_when_ready of the same thread that is
  // not ready yet, it is queued once that one is (the caller does not wait for it).
  void write_in_background(std::function<void()> job);
  // A write whose job the calling thread makes once what it needs is ready (`make` given false may give nothing
  // yet; given true it waits and gives the job): it keeps its place before every write this thread queues later,
  // and is made at the latest when this thread next waits for the writes (or resolves a write-directory path).
  void write_when_ready(std::function<std::function<void()>(bool wait)> make);
  // Queues the writes of write_when_ready that are ready now, in their order (the frame asks each tick).
  void queue_ready_writes();
  // Returns once every queued write has ended.
  void wait_for_background_writes();

  // ---- loading: loose files, archives, patch folder and archive ----
  virtual std::shared_ptr<NStream> load_stream(const tstring& filepath, GetPath path_type);
  std::shared_ptr<NStream> load_stream_from_archive(const tstring& filepath, GetPath path_type);
  std::shared_ptr<NStream> load_stream_from_folder(const tstring& filepath, GetPath path_type);
  // What the load's places (the game's folder and its patch folder, or the content archive and the patch archive)
  // hold for the path, looked for in the load's order: no file, only empty ones (or empty entries), or one with
  // bytes, which is what a load takes. A stream the cache holds counts as a file with bytes.
  enum class FileFound : uint8_t { none, empty, with_bytes };
  FileFound find_file(const tstring& filepath, GetPath path_type = GetPath::read_data_dir);
  // Whether the place a load takes the path from holds an empty file (or archive entry): no stream is made of no
  // bytes, yet the game has the file. Looked for in the load's places and order.
  bool has_empty_file(const tstring& filepath, GetPath path_type = GetPath::read_data_dir);
  // Whether the game is packed (its content archives are there), so that its files are looked for in them.
  bool reads_archives();
  // The archive that holds the path's top folder ("Images/" -> "data003.vndat"), empty for folders that
  // are never archived; "Patch.vndat" when asked for the patch archive.
  static tstring GetArchiveFilename(const tstring& filepath, bool patch);

  // ---- stream cache ----
  std::shared_ptr<NStream> get_stream(const tstring& filepath, StreamLifetime lifetime = StreamLifetime::temporary,
                                      GetPath path_type = GetPath::read_data_dir);
  std::shared_ptr<NStream> get_stream_overwriteIfExists(const tstring& filepath,
                                                        StreamLifetime lifetime = StreamLifetime::temporary,
                                                        GetPath path_type = GetPath::read_data_dir);
  std::shared_ptr<NStream> find_cached_stream(const tstring& filepath);
  // Stores the stream under the path and returns the stream the cache now holds for it.
  std::shared_ptr<NStream> cache_stream_immediate(StreamLifetime lifetime, std::shared_ptr<NStream> stream,
                                                  const tstring& filepath, bool overwrite);
  // True when the path is not served from the cache: its top folder is never archived, or, while editing,
  // only the cache holds its stream (asks the installed manager's cache).
  static bool BypassesCache(const tstring& filepath);
  void ReleaseUnusedStreams();
  // Sum of the byte sizes of the cached streams.
  uint64_t GetCachedStreamBytes();
  void LogCacheContent();

  // ---- background fetch ----
  // The callback (may be empty) runs on the worker after the load attempt, also after a failure.
  FetchResult TriggerFetchResource_IfNeeded(const tstring& filepath, std::function<void()> on_complete = {},
                                            StreamLifetime lifetime = StreamLifetime::temporary,
                                            GetPath path_type = GetPath::read_data_dir);
  // The same for a command whose own load reports a file that cannot be read, in its own words: a failed fetch
  // answers fetch_failed without a line of its own, so that the file is reported once.
  FetchResult TriggerFetchResource_OwnFailure(const tstring& filepath, std::function<void()> on_complete = {},
                                              StreamLifetime lifetime = StreamLifetime::temporary,
                                              GetPath path_type = GetPath::read_data_dir);
  // For script commands (through the singleton): no result when the command may go on,
  // pending_resource_fetch while a fetch runs, failure_error_handled when the file cannot be had.
  static std::optional<CommandResult> TriggerFetchResource_CommandResult(
      const tstring& filepath, StreamLifetime lifetime = StreamLifetime::temporary,
      GetPath path_type = GetPath::read_data_dir);
  static std::optional<CommandResult> TriggerFetchResources_CommandResult(
      const std::vector<tstring>& filepaths, StreamLifetime lifetime = StreamLifetime::temporary,
      GetPath path_type = GetPath::read_data_dir);
  void ClearFetchRecords();
  // True when no background fetch is pending or queued.
  bool IsIdle();
  // Ends background fetching while the manager stays usable: waiting fetches are dropped, running ones
  // finish; later fetch requests answer fetch_not_handled. A second call does nothing.
  void StopWorkers();

 protected:
  // What the archive loader keeps between loads (archive mode and the like); defined with the loader.
  struct ArchiveState;
  struct ArchiveStateDeleter {
    void operator()(ArchiveState* state) const;
  };
  using ArchiveStatePtr = std::unique_ptr<ArchiveState, ArchiveStateDeleter>;
  static ArchiveStatePtr CreateArchiveState();
  // Whether nothing at all stands at the file-system path, not even a link: true only when a look at it finds no
  // such entry. Asked of the patch folder before a read from it.
  virtual bool nothing_at(const std::string& full_path);

 private:
  void SetInitProblem(std::string problem);

  struct CacheEntry {
    std::shared_ptr<NStream> stream;
    StreamLifetime lifetime = StreamLifetime::temporary;
  };

  void RunFetchJob(const tstring& key, StreamLifetime lifetime, GetPath path_type,
                   const std::function<void()>& on_complete);
  FetchResult TriggerFetch(const tstring& filepath, std::function<void()> on_complete, StreamLifetime lifetime,
                           GetPath path_type, bool report_failure);
  FetchResult FetchInGameplay(const tstring& key, std::function<void()> on_complete, StreamLifetime lifetime,
                              GetPath path_type, bool report_failure);
  FetchResult FetchAtOnce(const tstring& key, StreamLifetime lifetime, GetPath path_type, bool report_failure);
  // BypassesCache asked of this manager's own cache.
  bool bypasses_cache(const tstring& filepath);
  bool IsHeldOnlyByCache(const tstring& filepath);
  // Makes the write folder that holds the write-directory path again when nothing is left in its place (a script
  // removed it): resolved and confined as every write path, never through a link.
  void RemakeWriteFolderOf(const tstring& filepath);
  // True when the read of the patch folder's path would give nothing and log nothing because the patch folder is
  // not there: the path is inside the project (a refused one is left to the read, which says so) and nothing stands
  // at the folder's name. One look at the folder instead of the path resolved and confined, then opened.
  bool patch_folder_absent(const tstring& patch_path, GetPath path_type);
  // find_file without the cache: the load's places alone.
  FileFound FileOnDisk(const tstring& filepath, GetPath path_type);

  tstring _read_directory;
  tstring _write_directory;
  std::string _init_problem;
  std::unordered_map<tstring, CacheEntry> _streams;
  std::unique_ptr<ConcurrentJobQueue> _job_queue;
  std::unique_ptr<BackgroundWrites> _background_writes;
  std::recursive_mutex _stream_mutex;
  std::mutex _fetch_mutex;
  std::unordered_set<tstring> _pending_fetches;
  std::unordered_set<tstring> _failed_fetches;

  // Guards the one-time computation of the directories.
  std::recursive_mutex _directory_mutex;
  std::once_flag _read_data_directory_once;
  tstring _read_data_directory;
  ArchiveStatePtr _archive_state;
};
