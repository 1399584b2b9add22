#include "rtc/util/logsdk/log_report_service.h"

#include <openssl/crypto.h>
#include <zlib.h>

#include <set>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_basic_timer.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "base/rtc/base64.h"
#include "base/rtc/platform_thread.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"

namespace vexo {
namespace log_report_service {

// Source lines and file of the service's own records, as the log SDK's
// readers know them.
constexpr char kFile[] = "log_report.cc";
constexpr int kTaskRunnerLine = 431;
constexpr int kEraseLine = 106;
constexpr int kLogRecordLine = 497;
constexpr int kTextLogIntervalMs = 50;
constexpr int kLogServerIntervalMs = 500;
constexpr size_t kDeflateChunk = 8192;
constexpr int32_t kLogRecordType = 1;

EngineLogMessage Log(int32_t severity, int line, const char* function) {
  return EngineLogMessage(severity, SourceLocation(kFile, line), function,
                          "Talv");
}

// Set while this thread publishes an engine log line as a bus record.
thread_local bool t_publishing_log_record = false;

std::shared_ptr<BusParam> TextParam(std::string text) {
  auto value = std::make_shared<std::string>(std::move(text));
  return std::make_shared<BusParam>(value, value);
}

// The log recovery requests the server may send name a module of the
// engine that should hand over its files; this engine has none, so the
// table is empty and every request is logged and left.
const std::set<uint16_t>& RecoveryModules() {
  static const std::set<uint16_t>* modules = new std::set<uint16_t>();
  return *modules;
}

void OnLogRecovery(int32_t job_id, uint16_t module, const std::string&) {
  if (RecoveryModules().count(module))
    return;
  Log(kEngineLogWarning, __LINE__, "OnLogRecovery")
      << "log recovery job " << job_id << " ignored: no module " << module;
}

// The log SDK's upload and HTTP threads live until the process ends (the
// service and the log transfer are never destroyed), so they may still be
// in a TLS call while the process exits. OpenSSL's own clean-up at exit
// would free its state under them: this first initialisation, before main,
// leaves that state to the end of the process.
const bool kOpenSslKeptAtExit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace log_report_service

namespace lrs = log_report_service;

const char* LogLevelLetter(int32_t severity) {
  static const char* const kLetters[] = {"D", "T", "I", "W", "E", "N"};
  if (severity < 0)
    return kLetters[0];
  if (severity > 5)
    return kLetters[5];
  return kLetters[severity];
}

int32_t LogLevelFromLetter(const std::string& letter) {
  static const char kLetters[] = "DTIWEN";
  if (letter.size() == 1) {
    for (int32_t i = 0; i < 6; ++i) {
      if (kLetters[i] == letter[0])
        return i;
    }
  }
  return kEngineLogTrace;
}

std::string DeflateForLogSdk(const std::string& text) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return text;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  std::string out;
  int result = Z_OK;
  do {
    const size_t used = out.size();
    out.resize(used + lrs::kDeflateChunk);
    stream.next_out = reinterpret_cast<Bytef*>(&out[used]);
    stream.avail_out = static_cast<uInt>(lrs::kDeflateChunk);
    result = deflate(&stream, Z_FINISH);
  } while (result == Z_OK && stream.avail_out == 0);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    // Only a stream error ends the loop early; the input then goes out as
    // it came, like a stream that could not start.
    return text;
  }
  return out;
}

LogReportService& LogReportService::Instance() {
  static LogReportService* service = [] {
    std::shared_ptr<const bool> auto_test =
        ProcessParameterTable::GetAutoTest();
    return new LogReportService(auto_test && *auto_test);
  }();
  return *service;
}

LogReportService::LogReportService(bool auto_test)
    : auto_test_(auto_test),
      logger_queue_(std::make_shared<TaskQueue>(-1, "rtc_logger_queue")),
      text_log_timer_(std::make_unique<RepeatingTimer>()) {
  logger_queue_->Start();
  text_log_timer_->SetTaskQueue(logger_queue_);
  LogTransfer& transfer = LogTransfer::Instance();
  if (auto_test_) {
    http_io_thread_.Start();
    // Records of engines with websocket upload reach the batches too.
    transfer.SetBatchRealtimeRecords(true);
    log_server_queue_ = std::make_shared<TaskQueue>(-1, "rtc_log_server_queue");
    log_server_queue_->Start();
    log_server_timer_ = std::make_unique<RepeatingTimer>();
    log_server_timer_->SetTaskQueue(log_server_queue_);
    log_server_timer_->Start([] { LogTransfer::Instance().Flush(); },
                             lrs::kLogServerIntervalMs, false);
    poster_ = std::make_unique<LogServerPoster>(
        log_server_queue_, &http_factory_, &http_io_thread_);
  }
  transfer.SetBatchHandler(Wrap(
      [this](std::list<PendingRecord>& records) { OnRecordBatch(records); }));
  transfer.SetTaskPoster(
      Wrap([this](LogTransfer::Task task) { RunLogSdkTask(std::move(task)); }));
  transfer.SetCompressor(&DeflateForLogSdk);
  transfer.SetRecoveryHandler(&lrs::OnLogRecovery);
  InstallEngineLogSink();
}

LogReportService::~LogReportService() {
  Invalidate();
  text_log_timer_->Stop();
  if (log_server_timer_)
    log_server_timer_->Stop();
  poster_.reset();
  if (log_server_queue_)
    log_server_queue_->Stop(true);
  http_io_thread_.Stop();
  logger_queue_->Stop(true);
}

void LogReportService::RegisterHook(int64_t engine_id, Hook hook) {
  int32_t batch_size = 0;
  {
    GateWriteScope write(gate_);
    if (hooks_.empty()) {
      text_log_timer_->Start([] { LogTransfer::Instance().FlushTextLog(); },
                             lrs::kTextLogIntervalMs, false);
    }
    hooks_[engine_id] = std::move(hook);
    if (auto_test_) {
      if (ParseAutoTestParamsLocked(engine_id) != 0) {
        lrs::Log(kEngineLogError, 84, "RegisterHook")
            << "parse auto test params error";
      } else if (settings_.size() == 1) {
        const LogServerSettings& only = settings_.begin()->second;
        log_server_timer_->SetInterval(only.log_upload_interval);
        batch_size = only.log_upload_batch;
      }
    }
  }
  // The log transfer's lock comes before the gate (see the class comment).
  if (batch_size > 0)
    LogTransfer::Instance().SetBatchSize(batch_size);
}

void LogReportService::UnregisterHook(int64_t engine_id) {
  LogTransfer::Instance().Flush();
  GateWriteScope write(gate_);
  hooks_.erase(engine_id);
  if (hooks_.empty()) {
    text_log_timer_->Stop();
    LogTransfer::Instance().FlushTextLog();
  }
  logger_queue_->PostTask(
      SourceLocation(lrs::kFile, lrs::kEraseLine),
      Wrap([this, engine_id] { EraseAutoTestParams(engine_id); }));
}

int32_t LogReportService::ParseAutoTestParamsLocked(int64_t engine_id) {
  std::shared_ptr<EngineProperties> properties =
      GetEngineProperties(EngineContextRef(engine_id));
  const std::string text =
      properties ? properties->GetAutoTestParams() : std::string();
  if (text.empty())
    return -1;
  return ParseAutoTestParams(text, &settings_[engine_id]);
}

void LogReportService::EraseAutoTestParams(int64_t engine_id) {
  if (!auto_test_)
    return;
  GateWriteScope write(gate_);
  settings_.erase(engine_id);
}

bool LogReportService::FirstSettings(LogServerSettings* settings) {
  GateReadScope read(gate_);
  if (settings_.empty())
    return false;
  *settings = settings_.begin()->second;
  return true;
}

size_t LogReportService::SettingsCount() {
  GateReadScope read(gate_);
  return settings_.size();
}

size_t LogReportService::HookCount() {
  GateReadScope read(gate_);
  return hooks_.size();
}

bool LogReportService::TextLogTimerRunning() {
  return text_log_timer_->IsRunning();
}

uint32_t LogReportService::LogServerIntervalMs() {
  return log_server_timer_ ? log_server_timer_->interval_ms() : 0;
}

void LogReportService::SetLogServerCaFileForTesting(const std::string& path) {
  http_factory_.SetCaFile(path);
}

void LogReportService::SetLogServerAnswerWaitNsForTesting(int64_t ns) {
  if (poster_)
    poster_->SetAnswerWaitNsForTesting(ns);
}

bool LogReportService::RunOnLoggerQueueForTesting(std::function<void()> task) {
  return logger_queue_->PostTaskAndWait(VEXO_FROM_HERE, std::move(task));
}

void LogReportService::RunLogSdkTask(std::function<void()> task) {
  logger_queue_->PostTask(SourceLocation(lrs::kFile, lrs::kTaskRunnerLine),
                          Wrap([task = std::move(task)] { task(); }));
}

void LogReportService::OnRecordBatch(std::list<PendingRecord>& records) {
  if (records.empty())
    return;
  std::map<int64_t, std::vector<std::string>> groups;
  for (const PendingRecord& record : records) {
    std::string text;
    rtc::Base64::EncodeFromArray(record.record.data(), record.record.size(),
                                 &text);
    groups[record.instance_id].push_back(std::move(text));
  }
  bool post = false;
  {
    GateReadScope read(gate_);
    for (const auto& group : groups) {
      auto hook = hooks_.find(group.first);
      if (hook == hooks_.end()) {
        lrs::Log(kEngineLogError, 373, "operator()")
            << " post failed with invalid ins id: " << group.first;
        continue;
      }
      if (hook->second)
        hook->second(group.second);
    }
    post = auto_test_ && !settings_.empty();
  }
  if (!post)
    return;
  std::vector<LogServerGroup> batch;
  for (auto& group : groups)
    batch.push_back({group.first, std::move(group.second)});
  PostBatchToLogServer(std::move(batch));
}

void LogReportService::PostBatchToLogServer(
    std::vector<LogServerGroup> groups) {
  lrs::Log(kEngineLogInfo, 386, "operator()") << "post begin";
  std::string body;
  LogServerSettingsTable snapshot;
  {
    // Engines of the batch without settings get an entry of defaults.
    GateWriteScope write(gate_);
    body = BuildLogServerBody(WallClockNowMs(), std::move(groups), &settings_);
    snapshot = settings_;
  }
  poster_->PostToLogServer(body, std::move(snapshot), 0);
  lrs::Log(kEngineLogInfo, 417, "operator()") << "post end";
}

void LogReportService::OnEngineLog(int32_t severity,
                                   const std::string& tag,
                                   const SourceLocation& location,
                                   const std::string&,
                                   const std::string& message) {
  if (LogSdkEnv::Instance().SdkLogEnabled()) {
    LogTransfer::Instance().WriteLog(severity, tag, location.file(),
                                     std::to_string(location.line()), message);
    return;
  }
  if (lrs::t_publishing_log_record)
    return;
  lrs::t_publishing_log_record = true;
  std::string content = "[" + std::to_string(rtc::CurrentThreadId()) + "] (" +
                        location.file() + ":" +
                        std::to_string(location.line()) + "): " + message;
  BusMessage(lrs::kLogRecordType,
             SourceLocation(lrs::kFile, lrs::kLogRecordLine))
      .AddParam("log_type", lrs::TextParam(tag))
      .AddParam("log_level", lrs::TextParam(LogLevelLetter(severity)))
      .AddParam("log_content", lrs::TextParam(std::move(content)))
      .PostToLatestEngine();
  lrs::t_publishing_log_record = false;
}

bool LogReportService::InstallEngineLogSink() {
  return SetEngineLogSinkIfNone(&LogReportService::OnEngineLog);
}

}  // namespace vexo
