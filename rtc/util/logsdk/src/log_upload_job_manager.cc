#include "rtc/util/logsdk/src/log_upload_job_manager.h"

#include <json/json.h>
#include <minizip/zip.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <sstream>

#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/src/lock_file.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"

namespace vexo {
namespace log_upload_job_manager {

constexpr int32_t kPostTimeoutMs = 5000;
constexpr int64_t kAnswerWaitNs = 10000000000LL;
constexpr size_t kArchiveBlock = 102400;
constexpr int kRetryPauseMs = 1000;
constexpr int kArchivePauseMs = 10;
// Error report codes.
constexpr uint32_t kErrorTooLarge = 1;
constexpr uint32_t kErrorNoFiles = 2;
constexpr uint32_t kErrorArchive = 3;

bool ReadWholeFile(const std::string& path, std::string* text) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file)
    return false;
  char buffer[4096];
  size_t n;
  text->clear();
  while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
    text->append(buffer, n);
  const bool ok = !ferror(file);
  fclose(file);
  return ok;
}

void RemoveIfExists(const std::string& path) {
  if (logsdk::FileExists(path))
    logsdk::RemoveFile(path);
}

}  // namespace log_upload_job_manager

namespace jobs = log_upload_job_manager;

std::string UploadJobToJson(const UploadJob& job) {
  Json::Value root(Json::objectValue);
  root["device_id"] = job.device_id;
  root["filename"] = job.filename;
  root["filesize"] = Json::UInt64(job.filesize);
  root["job_id"] = Json::UInt(job.job_id);
  root["sendsize"] = Json::UInt64(job.sendsize);
  root["upload_type"] = Json::UInt(static_cast<uint32_t>(job.upload_type));
  root["upload_url"] = job.upload_url;
  root["upload_value"] = Json::UInt(job.upload_value);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, root) + "\n";
}

bool UploadJobFromJson(const std::string& text, UploadJob* job) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(text);
  try {
    if (!Json::parseFromStream(builder, in, &root, &errors))
      return false;
  } catch (const std::exception&) {
    return false;
  }
  if (!root.isObject() || root.empty())
    return false;
  const Json::Value& device_id = root["device_id"];
  if (device_id.isString())
    job->device_id = device_id.asString();
  const Json::Value& filename = root["filename"];
  if (filename.isString())
    job->filename = filename.asString();
  const Json::Value& filesize = root["filesize"];
  if (filesize.isUInt64())
    job->filesize = filesize.asUInt64();
  const Json::Value& job_id = root["job_id"];
  if (job_id.isUInt())
    job->job_id = job_id.asUInt();
  const Json::Value& sendsize = root["sendsize"];
  if (sendsize.isUInt64())
    job->sendsize = sendsize.asUInt64();
  const Json::Value& upload_type = root["upload_type"];
  if (upload_type.isInt())
    job->upload_type = upload_type.asInt();
  const Json::Value& upload_url = root["upload_url"];
  if (upload_url.isString())
    job->upload_url = upload_url.asString();
  const Json::Value& upload_value = root["upload_value"];
  if (upload_value.isUInt())
    job->upload_value = upload_value.asUInt();
  return true;
}

uint32_t UploadAnswerCode(const std::string& body) {
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(body);
  try {
    if (!Json::parseFromStream(builder, in, &root, &errors))
      return 0;
  } catch (const std::exception&) {
    return 0;
  }
  if (!root.isObject())
    return 0;
  const Json::Value& code = root["code"];
  return code.isUInt() ? code.asUInt() : 0;
}

LogUploadJobManager::LogUploadJobManager(ErrorLog error_log,
                                         UrlCheck url_check,
                                         bool resume_now)
    : error_log_(std::move(error_log)), url_check_(std::move(url_check)) {
  if (resume_now)
    ResumePendingJobs();
}

LogUploadJobManager::~LogUploadJobManager() {
  std::list<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A request that waits ends now; its job stops at its next check.
    for (const std::shared_ptr<BlockingQueue>& queue : waiting_)
      queue->Push(1);
    running_ = false;
    wake_.notify_all();
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) {
    if (thread.joinable())
      thread.join();
  }
  if (io_thread_)
    io_thread_->Stop();
  const std::string other = LogSdkEnv::Instance().OtherDir();
  for (const std::string& name :
       logsdk::ListDirectory(other, logsdk::kListFiles))
    logsdk::RemoveFile(other + "/" + name);
}

void LogUploadJobManager::LogError(const std::string& text) {
  if (error_log_)
    error_log_(text);
}

void LogUploadJobManager::SetJobParameters(uint32_t job_id,
                                           int32_t upload_type,
                                           uint32_t upload_value) {
  std::lock_guard<std::mutex> lock(mutex_);
  job_parameters_[job_id] = {upload_type, upload_value};
}

bool LogUploadJobManager::JobParametersOf(uint32_t job_id,
                                          JobParameters* parameters) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = job_parameters_.find(job_id);
  if (it == job_parameters_.end())
    return false;
  *parameters = it->second;
  return true;
}

void LogUploadJobManager::SetDeviceId(const std::string& device_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (device_id_.empty())
    device_id_ = device_id;
}

std::string LogUploadJobManager::DeviceId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_id_;
}

void LogUploadJobManager::SetUploadUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  upload_url_ = url;
}

std::string LogUploadJobManager::UploadUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return upload_url_;
}

std::vector<std::string> LogUploadJobManager::CollectLogFiles(uint64_t start_s,
                                                              uint64_t end_s) {
  const std::string dir = LogSdkEnv::Instance().LogDir();
  std::vector<std::string> files;
  for (const std::string& name :
       logsdk::ListDirectory(dir, logsdk::kListFiles)) {
    if (name.empty() || name[0] == '.' || name.size() < 4 ||
        name.compare(name.size() - 4, 4, ".log") != 0)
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

void LogUploadJobManager::StartThread(std::function<void()> body) {
  // Under mutex_.
  ++active_jobs_;
  threads_.emplace_back([this, body] {
    body();
    std::lock_guard<std::mutex> lock(mutex_);
    --active_jobs_;
    jobs_done_.notify_all();
  });
}

void LogUploadJobManager::JoinFinishedThreads() {
  std::list<std::thread> finished;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With no job active every thread has left its body.
    if (active_jobs_ == 0)
      finished.swap(threads_);
  }
  for (std::thread& thread : finished) {
    if (thread.joinable())
      thread.join();
  }
}

bool LogUploadJobManager::StartJob(int32_t job_id,
                                   const std::vector<std::string>& files,
                                   bool delete_sources) {
  JoinFinishedThreads();
  JobObserver observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (upload_url_.empty() || !running_)
      return false;
    observer = observer_;
    StartThread([this, job_id, files, delete_sources] {
      RunJob(job_id, files, delete_sources);
    });
  }
  if (observer)
    observer(job_id, files, delete_sources);
  return true;
}

void LogUploadJobManager::ResumePendingJobs() {
  LogSdkEnv& env = LogSdkEnv::Instance();
  const std::string other = env.OtherDir();
  for (const std::string& name :
       logsdk::ListDirectory(other, logsdk::kListFiles))
    logsdk::RemoveFile(other + "/" + name);
  const std::string dir = env.LogDir();
  const int64_t now_s = logsdk::NowMs() / 1000;
  std::vector<std::string> candidates;
  for (const std::string& name :
       logsdk::ListDirectory(dir, logsdk::kListFiles)) {
    if (name.empty() || name[0] == '.')
      continue;
    const std::string path = dir + "/" + name;
    int64_t created = 0, modified = 0;
    logsdk::FileTimes(path, &created, &modified);
    if (static_cast<int64_t>(env.FileMaxAgeSeconds()) < now_s - modified) {
      logsdk::RemoveFile(path);
      continue;
    }
    if (name.find(".lock") != std::string::npos)
      candidates.push_back(path);
  }
  for (const std::string& lock_path : candidates) {
    auto lock = std::make_shared<LockFile>(lock_path);
    if (!lock->TryLock(false))
      continue;  // another process works on it
    const size_t suffix = lock_path.rfind(".lock");
    const std::string base = lock_path.substr(0, suffix);
    const std::string archive = base + ".zip";
    const std::string job_file = base + ".json";
    if (logsdk::FileExists(archive) && logsdk::FileExists(job_file)) {
      std::lock_guard<std::mutex> guard(mutex_);
      StartThread([this, job_file, archive, lock, lock_path] {
        ResumeJob(job_file, archive, lock, lock_path);
      });
      continue;
    }
    jobs::RemoveIfExists(archive);
    jobs::RemoveIfExists(job_file);
    lock->Unlock();
    logsdk::RemoveFile(lock_path);
  }
}

void LogUploadJobManager::ResumeJob(const std::string& job_path,
                                    const std::string& archive_path,
                                    std::shared_ptr<LockFile> lock,
                                    const std::string& lock_path) {
  UploadJob job;
  std::string text;
  // A job file that cannot be read, that lacks its URL or size, or that
  // names a URL the salvage check would not accept is a broken job: it
  // would otherwise count as complete, or post elsewhere.
  const bool read =
      jobs::ReadWholeFile(job_path, &text) && UploadJobFromJson(text, &job);
  const bool url_ok = read && !job.upload_url.empty() &&
                      (!url_check_ || url_check_(job.upload_url));
  if (!read || job.filesize == 0 || !url_ok) {
    LogError("broken upload job removed: " + job_path);
    jobs::RemoveIfExists(archive_path);
    jobs::RemoveIfExists(job_path);
    jobs::RemoveIfExists(job_path + ".tmp");
    lock->Unlock();
    logsdk::RemoveFile(lock_path);
    return;
  }
  if (job.filesize > kMaxArchiveSize) {
    SendErrorReport(jobs::kErrorTooLarge, job);
    return;
  }
  UploadArchive(archive_path, job_path, &job);
  const bool complete = job.sendsize == job.filesize;
  if (complete)
    logsdk::RemoveFile(job_path);
  lock->Unlock();
  if (complete)
    logsdk::RemoveFile(lock_path);
}

void LogUploadJobManager::RunJob(int32_t job_id,
                                 std::vector<std::string> files,
                                 bool delete_sources) {
  UploadJob job;
  job.job_id = static_cast<uint32_t>(job_id);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job.device_id = device_id_;
    job.upload_url = upload_url_;
  }
  if (files.empty() || files[0].find('/') == std::string::npos) {
    SendErrorReport(jobs::kErrorNoFiles, job);
    return;
  }
  const std::string dir = files[0].substr(0, files[0].rfind('/') + 1);
  const std::string base =
      dir + std::to_string(job.job_id) + "_" + std::to_string(logsdk::NowMs());
  const std::string archive = base + ".zip";
  const std::string job_file = base + ".json";
  const std::string lock_path = base + ".lock";
  LockFile lock(lock_path);
  if (!lock.TryLock(true)) {
    // Unlocked, another process's start-up could resume the same job.
    LogError("lock file failed");
    SendErrorReport(jobs::kErrorArchive, job);
    return;
  }
  jobs::RemoveIfExists(archive);
  if (!MakeArchive(files, archive)) {
    SendErrorReport(jobs::kErrorArchive, job);
    lock.Unlock();
    logsdk::RemoveFile(lock_path);
    return;
  }
  if (delete_sources) {
    for (const std::string& file : files)
      logsdk::RemoveFile(file);
  }
  const int64_t size = logsdk::FileSize(archive);
  job.filesize = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (job.filesize > kMaxArchiveSize) {
    SendErrorReport(jobs::kErrorTooLarge, job);
    logsdk::RemoveFile(archive);
    lock.Unlock();
    logsdk::RemoveFile(lock_path);
    return;
  }
  job.filename = archive;
  JobParameters parameters;
  if (JobParametersOf(job.job_id, &parameters)) {
    job.upload_type = parameters.upload_type;
    job.upload_value = parameters.upload_value;
  }
  WriteJobFile(job_file, job);
  UploadArchive(archive, job_file, &job);
  const bool complete = job.sendsize == job.filesize;
  if (complete)
    logsdk::RemoveFile(job_file);
  lock.Unlock();
  if (complete)
    logsdk::RemoveFile(lock_path);
}

bool LogUploadJobManager::MakeArchive(const std::vector<std::string>& files,
                                      const std::string& archive_path) {
  if (files.empty() || archive_path.empty())
    return false;
  zipFile zip = zipOpen64(archive_path.c_str(), APPEND_STATUS_CREATE);
  if (!zip)
    return false;
  std::unique_ptr<char[]> buffer(new char[jobs::kArchiveBlock]);
  for (const std::string& path : files) {
    zip_fileinfo info;
    memset(&info, 0, sizeof(info));
    const std::string name = logsdk::BaseName(path);
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0,
                            nullptr, Z_DEFLATED, 9) != ZIP_OK)
      continue;
    if (FILE* source = fopen(path.c_str(), "rb")) {
      for (;;) {
        memset(buffer.get(), 0, jobs::kArchiveBlock);
        const size_t n = fread(buffer.get(), 1, jobs::kArchiveBlock, source);
        if (n > 0 && zipWriteInFileInZip(zip, buffer.get(),
                                         static_cast<unsigned>(n)) != ZIP_OK)
          break;
        DoPause(jobs::kArchivePauseMs);
        if (n < jobs::kArchiveBlock)
          break;  // end of file or a read error
      }
      fclose(source);
    }
    zipCloseFileInZip(zip);
  }
  zipClose(zip, nullptr);
  return true;
}

std::map<std::string, std::string> LogUploadJobManager::Headers(
    const UploadJob& job,
    uint32_t code) const {
  return {{"code", std::to_string(code)},
          {"deviceId", job.device_id},
          {"jobId", std::to_string(job.job_id)},
          {"offset", std::to_string(job.sendsize)},
          {"totalSize", std::to_string(job.filesize)}};
}

void LogUploadJobManager::UploadArchive(const std::string& archive_path,
                                        const std::string& job_path,
                                        UploadJob* job) {
  if (job->sendsize == job->filesize)
    return;
  uint32_t chunk =
      job->upload_type == 0
          ? (job->upload_value != 0
                 ? static_cast<uint32_t>(job->filesize / job->upload_value + 1)
                 : 0)
          : job->upload_value;
  if (job->upload_value == 0 || chunk == 0)
    chunk = kDefaultChunk;
  job->upload_value = chunk;
  FILE* archive = fopen(archive_path.c_str(), "rb");
  if (!archive)
    return;
  if (job->sendsize != 0 &&
      fseeko(archive, static_cast<off_t>(job->sendsize), SEEK_SET) != 0) {
    fclose(archive);
    return;
  }
  std::string octets(chunk, '\0');
  bool given_up = false;
  while (running_ && !feof(archive)) {
    const size_t n = fread(&octets[0], 1, chunk, archive);
    const std::string body = octets.substr(0, n);
    Answer answer = PostRequest(job->upload_url, Headers(*job, 0), body);
    while (!answer.ok && running_) {
      if (UploadAnswerCode(answer.body) == kGiveUpCode) {
        given_up = true;
        break;
      }
      DoPause(jobs::kRetryPauseMs);
      if (!running_)
        break;
      answer = PostRequest(job->upload_url, Headers(*job, 0), body);
    }
    if (given_up || !running_ || !answer.ok)
      break;
    job->sendsize += n;
    WriteJobFile(job_path, *job);
    DoPause(jobs::kRetryPauseMs);
  }
  fclose(archive);
  if (given_up) {
    job->sendsize = job->filesize;
    logsdk::RemoveFile(archive_path);
    return;
  }
  if (job->sendsize == job->filesize)
    logsdk::RemoveFile(archive_path);
}

bool LogUploadJobManager::WriteJobFile(const std::string& path,
                                       const UploadJob& job) {
  // A temporary name and a rename: a crash leaves the old file or the new
  // one, never a cut one that would read as another state.
  const std::string temporary = path + ".tmp";
  const std::string text = UploadJobToJson(job);
  FILE* file = fopen(temporary.c_str(), "wb");
  if (!file)
    return false;
  const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = fclose(file) == 0;
  if (!written || !closed) {
    logsdk::RemoveFile(temporary);
    return false;
  }
  return logsdk::RenameFile(temporary, path);
}

LogUploadJobManager::Answer LogUploadJobManager::PostRequest(
    const std::string& url,
    const std::map<std::string, std::string>& headers,
    const std::string& body) {
  auto queue = std::make_shared<BlockingQueue>();
  queue->SetEnabled(true);
  auto answer = std::make_shared<Answer>();
  auto answer_mutex = std::make_shared<std::mutex>();
  Transport transport;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_)
      return Answer();
    waiting_.insert(queue);
    transport = transport_;
  }
  auto done = [queue, answer, answer_mutex](int32_t status,
                                            const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(*answer_mutex);
      answer->status = status;
      answer->ok = status >= 200 && status <= 299;
      answer->body = text;
    }
    queue->Push(1);
  };
  std::unique_ptr<AsyncHttpClient> client =
      transport ? transport(url, headers, body, done)
                : DefaultTransport(url, headers, body, done);
  int32_t item = 0;
  queue->PopFor(jobs::kAnswerWaitNs, &item);
  // Destroying the client cancels it: a late answer reaches nobody.
  client.reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.erase(queue);
  }
  std::lock_guard<std::mutex> lock(*answer_mutex);
  return *answer;
}

std::unique_ptr<AsyncHttpClient> LogUploadJobManager::DefaultTransport(
    const std::string& url,
    const std::map<std::string, std::string>& headers,
    const std::string& body,
    std::function<void(int32_t, const std::string&)> done) {
  HttpIoThread* io = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!io_thread_)
      io_thread_ = std::make_unique<HttpIoThread>();
    io = io_thread_.get();
  }
  io->Start();
  AsyncHttpClientFactory factory;
  std::unique_ptr<AsyncHttpClient> client = factory.Create(io);
  for (const auto& header : headers)
    client->SetHeader(header.first, header.second);
  client->Post(url, body, std::move(done), jobs::kPostTimeoutMs);
  return client;
}

void LogUploadJobManager::SendErrorReport(uint32_t code, const UploadJob& job) {
  if (job.upload_url.empty() ||
      !PostRequest(job.upload_url, Headers(job, code), std::string()).ok)
    LogError("upload error message failed");
}

void LogUploadJobManager::DoPause(int ms) {
  Pause pause;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pause = pause_;
  }
  if (pause) {
    pause(ms);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms),
                 [this] { return !running_; });
}

void LogUploadJobManager::SetTransportForTesting(Transport transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  transport_ = std::move(transport);
}

void LogUploadJobManager::SetPauseForTesting(Pause pause) {
  std::lock_guard<std::mutex> lock(mutex_);
  pause_ = std::move(pause);
}

void LogUploadJobManager::SetJobObserverForTesting(JobObserver observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void LogUploadJobManager::WaitForJobsForTesting() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    jobs_done_.wait(lock, [this] { return active_jobs_ == 0; });
  }
  JoinFinishedThreads();
}

}  // namespace vexo
