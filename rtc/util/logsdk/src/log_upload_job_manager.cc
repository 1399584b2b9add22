#include "rtc/util/logsdk/src/log_upload_job_manager.h"

#include <algorithm>

#include "base/engine/not_available.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"

namespace vexo {

void LogUploadJobManager::SetUploadUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  upload_url_ = url;
}

std::string LogUploadJobManager::UploadUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return upload_url_;
}

void LogUploadJobManager::SetDeviceId(const std::string& device_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_id_ = device_id;
}

std::string LogUploadJobManager::DeviceId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_id_;
}

void LogUploadJobManager::SetJobParameters(int32_t job_id,
                                           JobParameters parameters) {
  std::lock_guard<std::mutex> lock(mutex_);
  parameters_[job_id] = parameters;
}

bool LogUploadJobManager::JobParametersOf(int32_t job_id,
                                          JobParameters* parameters) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = parameters_.find(job_id);
  if (it == parameters_.end())
    return false;
  *parameters = it->second;
  return true;
}

std::vector<std::string> LogUploadJobManager::CollectLogFiles(uint64_t start_s,
                                                              uint64_t end_s) {
  const std::string dir = LogSdkEnv::Instance().LogDir();
  std::vector<std::string> files;
  for (const std::string& name :
       logsdk::ListDirectory(dir, logsdk::kListFiles)) {
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".log") != 0)
      continue;
    int64_t created = 0, modified = 0;
    logsdk::FileTimes(dir + "/" + name, &created, &modified);
    if (static_cast<uint64_t>(created) < end_s &&
        static_cast<uint64_t>(modified) > start_s)
      files.push_back(dir + "/" + name);
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool LogUploadJobManager::StartJob(int32_t job_id,
                                   const std::vector<std::string>& files,
                                   bool delete_sources) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back({job_id, files, delete_sources});
  }
  return NotAvailable<bool>("log upload jobs", "StartJob");
}

std::vector<LogUploadJobManager::JobRequest>
LogUploadJobManager::JobRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace vexo
