// Log upload jobs: on a salvage request the log SDK packs log files into an
// archive and posts it to the server's upload URL. This build keeps the
// requests (URL, device id, piece settings, jobs asked for) but does not
// upload: StartJob reports "log upload jobs not available" and returns
// false.
#ifndef RTC_UTIL_LOGSDK_SRC_LOG_UPLOAD_JOB_MANAGER_H_
#define RTC_UTIL_LOGSDK_SRC_LOG_UPLOAD_JOB_MANAGER_H_

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

class LogUploadJobManager {
 public:
  struct JobParameters {
    int32_t upload_type = 0;
    int32_t upload_value = 0;  // pieces, or octets per piece
  };
  struct JobRequest {
    int32_t job_id;
    std::vector<std::string> files;
    bool delete_sources;
  };

  void SetUploadUrl(const std::string& url);
  std::string UploadUrl();
  void SetDeviceId(const std::string& device_id);
  std::string DeviceId();
  void SetJobParameters(int32_t job_id, JobParameters parameters);
  bool JobParametersOf(int32_t job_id, JobParameters* parameters);
  // The text log files of LogSdkEnv::LogDir() whose span overlaps the
  // window: begun before `end_s` and last modified after `start_s`.
  std::vector<std::string> CollectLogFiles(uint64_t start_s, uint64_t end_s);
  // Records the job; false (not available) since nothing uploads here.
  bool StartJob(int32_t job_id,
                const std::vector<std::string>& files,
                bool delete_sources);
  std::vector<JobRequest> JobRequests();

 private:
  std::mutex mutex_;
  std::string upload_url_;
  std::string device_id_;
  std::map<int32_t, JobParameters> parameters_;
  std::vector<JobRequest> requests_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_LOG_UPLOAD_JOB_MANAGER_H_
