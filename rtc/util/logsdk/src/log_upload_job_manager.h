// Log upload jobs: on a server's salvage request the log SDK packs log files
// into one zip archive and posts it in chunks to the upload URL the server
// gave (and the salvage check accepted), one HTTP POST per chunk with the
// job's identity and the chunk's offset in headers. Each job keeps three
// files beside its sources, named by B = directory + job id + "_" + ms:
// B.zip (the archive), B.json (the job file: progress, written atomically)
// and B.lock (held locked while a thread works on the job). A job survives a
// restart: ResumePendingJobs continues every job whose lock it can take.
//
// Threads: every job runs on a thread of its own, owned by the manager and
// joined at destruction. The mutex guards the settings, the job parameters,
// the threads and the waiting requests; `running` is atomic. Each request
// waits on a completion queue of its own, so one job's answer never ends
// another's wait; destruction wakes every waiting request and every pause.
#ifndef RTC_UTIL_LOGSDK_SRC_LOG_UPLOAD_JOB_MANAGER_H_
#define RTC_UTIL_LOGSDK_SRC_LOG_UPLOAD_JOB_MANAGER_H_

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "rtc/util/logsdk/src/blocking_queue.h"

namespace vexo {

class AsyncHttpClient;
class HttpIoThread;
class LockFile;

// The progress of one job, as kept in its job file.
struct UploadJob {
  uint32_t job_id = 0;
  std::string filename;
  uint64_t filesize = 0;
  uint64_t sendsize = 0;
  int32_t upload_type = 0;
  uint32_t upload_value = 0;
  std::string device_id;
  std::string upload_url;
};

// The job file's text: one compact JSON object (members in ascending key
// order) and "\n".
std::string UploadJobToJson(const UploadJob& job);
// Reads a job file's text into `*job`: members absent or of another type
// leave their fields; false (nothing changed) when the text does not parse
// or is not a non-empty object.
bool UploadJobFromJson(const std::string& text, UploadJob* job);
// The server's code in a chunk answer: member "code" when it is an unsigned
// integer of 32 bits, else 0.
uint32_t UploadAnswerCode(const std::string& body);

class LogUploadJobManager {
 public:
  struct JobParameters {
    int32_t upload_type = 0;    // 0: upload_value pieces; else octets
    uint32_t upload_value = 0;  // pieces, or octets per chunk
  };
  // Failure lines for the text log.
  using ErrorLog = std::function<void(const std::string&)>;
  // Whether a job may post to a URL (the salvage check).
  using UrlCheck = std::function<bool(const std::string&)>;
  // Starts one POST; `done` is called once with the HTTP status (or a
  // negative code) and the answer body. The returned client, when any, is
  // destroyed when the request has ended or its wait is over.
  using Transport = std::function<std::unique_ptr<AsyncHttpClient>(
      const std::string& url,
      const std::map<std::string, std::string>& headers,
      const std::string& body,
      std::function<void(int32_t, const std::string&)> done)>;
  // Waits `ms` milliseconds or until the manager stops.
  using Pause = std::function<void(int ms)>;
  using JobObserver = std::function<
      void(int32_t job_id, const std::vector<std::string>& files, bool)>;

  static constexpr uint64_t kMaxArchiveSize = 20971520;
  static constexpr uint32_t kDefaultChunk = 20480;
  static constexpr uint32_t kGiveUpCode = 4005;

  // With `resume_now` the pending jobs of the log directory are resumed at
  // once; otherwise the owner calls ResumePendingJobs when the URL check
  // can answer.
  explicit LogUploadJobManager(ErrorLog error_log = nullptr,
                               UrlCheck url_check = nullptr,
                               bool resume_now = true);
  // Stops the jobs at their next check, waits for their threads and empties
  // LogSdkEnv::OtherDir().
  ~LogUploadJobManager();
  LogUploadJobManager(const LogUploadJobManager&) = delete;
  LogUploadJobManager& operator=(const LogUploadJobManager&) = delete;

  // Stored under the job id, replacing an earlier pair.
  void SetJobParameters(uint32_t job_id,
                        int32_t upload_type,
                        uint32_t upload_value);
  bool JobParametersOf(uint32_t job_id, JobParameters* parameters);
  // Only the first non-empty id is kept.
  void SetDeviceId(const std::string& device_id);
  std::string DeviceId();
  void SetUploadUrl(const std::string& url);
  std::string UploadUrl();
  // The text log files of LogSdkEnv::LogDir() whose span overlaps the
  // window: begun before `end_s` and last modified after `start_s`.
  std::vector<std::string> CollectLogFiles(uint64_t start_s, uint64_t end_s);
  // Starts a thread for the job; nothing while no upload URL is set (false).
  bool StartJob(int32_t job_id,
                const std::vector<std::string>& files,
                bool delete_sources);
  // Sweeps the log directory (files older than FileMaxAgeSeconds) and
  // OtherDir, then resumes every job whose lock file can be taken.
  void ResumePendingJobs();

  // Tests: the HTTP side, the waits, and the jobs started.
  void SetTransportForTesting(Transport transport);
  void SetPauseForTesting(Pause pause);
  void SetJobObserverForTesting(JobObserver observer);
  // Waits until every job thread started so far has ended.
  void WaitForJobsForTesting();

 private:
  struct Answer {
    bool ok = false;
    int32_t status = 0;
    std::string body;
  };

  void StartThread(std::function<void()> body);
  // Joins the threads of ended jobs while none is running, so the list of
  // a long-lived manager does not grow.
  void JoinFinishedThreads();
  void RunJob(int32_t job_id, std::vector<std::string> files, bool delete_src);
  void ResumeJob(const std::string& job_path,
                 const std::string& archive_path,
                 std::shared_ptr<LockFile> lock,
                 const std::string& lock_path);
  bool MakeArchive(const std::vector<std::string>& files,
                   const std::string& archive_path);
  void UploadArchive(const std::string& archive_path,
                     const std::string& job_path,
                     UploadJob* job);
  Answer PostRequest(const std::string& url,
                     const std::map<std::string, std::string>& headers,
                     const std::string& body);
  void SendErrorReport(uint32_t code, const UploadJob& job);
  std::map<std::string, std::string> Headers(const UploadJob& job,
                                             uint32_t code) const;
  bool WriteJobFile(const std::string& path, const UploadJob& job);
  void DoPause(int ms);
  void LogError(const std::string& text);
  std::unique_ptr<AsyncHttpClient> DefaultTransport(
      const std::string& url,
      const std::map<std::string, std::string>& headers,
      const std::string& body,
      std::function<void(int32_t, const std::string&)> done);

  const ErrorLog error_log_;
  const UrlCheck url_check_;
  std::atomic<bool> running_{true};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<std::thread> threads_;
  size_t active_jobs_ = 0;
  std::condition_variable jobs_done_;
  std::map<uint32_t, JobParameters> job_parameters_;
  std::string device_id_;
  std::string upload_url_;
  // The completion queues of the requests waiting now.
  std::set<std::shared_ptr<BlockingQueue>> waiting_;
  Transport transport_;
  Pause pause_;
  JobObserver observer_;
  std::unique_ptr<HttpIoThread> io_thread_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_LOG_UPLOAD_JOB_MANAGER_H_
