#include "rtc/util/logsdk/webrtc_log_sink.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/rtc/ssl_adapter.h"

namespace vexo {
namespace webrtc_log_sink {

// Bus type of log records.
constexpr int32_t kLogRecordType = 1;
constexpr char kFile[] = "webrtc_log_sink.cc";

// Set while this thread publishes a record.
thread_local bool t_publishing = false;

std::atomic<WebRtcLogSink*> g_sink{nullptr};
std::once_flag g_once;

std::shared_ptr<BusParam> TextParam(const std::string& value) {
  return std::make_shared<BusParam>(std::make_shared<std::string>(value),
                                    std::make_shared<std::string>(value));
}

}  // namespace webrtc_log_sink

WebRtcLogSink::WebRtcLogSink(const EngineContextRef& engine) : engine_(engine) {
  rtc::LogMessage::AddLogToStream(this, rtc::LS_INFO);
  rtc::LogMessage::SetLogThreadIds(true);
  rtc::LogMessage::SetLogToStderr(true);
  rtc::InitializeSSL();
}

WebRtcLogSink::~WebRtcLogSink() {
  rtc::LogMessage::RemoveLogToStream(this);
}

const char* WebRtcLogSink::LevelName(int severity) {
  static const char* const kLetters[] = {"D", "T", "I", "W", "E", "N"};
  if (severity < 0 || severity > 5)
    return "I";
  return kLetters[severity];
}

BusMessage WebRtcLogSink::MakeRecord(const std::string& text,
                                     int severity,
                                     const std::string& tag,
                                     int line) {
  BusMessage record(webrtc_log_sink::kLogRecordType,
                    SourceLocation(webrtc_log_sink::kFile, line));
  record.AddParam("log_type",
                  webrtc_log_sink::TextParam(tag.empty() ? "Nimbra" : tag));
  record.AddParam("log_level", webrtc_log_sink::TextParam(LevelName(severity)));
  record.AddParam("log_content", webrtc_log_sink::TextParam(text));
  return record;
}

void WebRtcLogSink::Publish(const std::string& text,
                            int severity,
                            const std::string& tag,
                            int line) {
  if (webrtc_log_sink::t_publishing)
    return;
  webrtc_log_sink::t_publishing = true;
  MakeRecord(text, severity, tag, line).PostToLatestEngine();
  webrtc_log_sink::t_publishing = false;
}

void WebRtcLogSink::OnLogLine(const std::string& text,
                              rtc::LoggingSeverity severity,
                              const char* tag) {
  Publish(text, severity, tag ? tag : "", 133);
}

void WebRtcLogSink::OnLogLine(const std::string& text,
                              rtc::LoggingSeverity severity) {
  Publish(text, severity, std::string(), 121);
}

void WebRtcLogSink::OnLogLine(const std::string& text) {
  Publish(text, -1, std::string(), 109);
}

WebRtcLogSink* GetWebRtcLogSink(const EngineContextRef& engine,
                                const std::string& level_name) {
  std::call_once(webrtc_log_sink::g_once, [&] {
    VEXO_ENGINE_LOG(kEngineLogInfo, "Talv")
        << "Create webrtc log sink, log level: " << level_name;
    // Lives until the process ends; later engines share it.
    webrtc_log_sink::g_sink.store(new WebRtcLogSink(engine));
  });
  return webrtc_log_sink::g_sink.load();
}

void CreateWebRtcLogSink(const EngineContextRef& engine,
                         const std::string& level_name) {
  GetWebRtcLogSink(engine, level_name);
}

void ReleaseWebRtcLogSink(const EngineContextRef& engine) {
  (void)engine;
}

bool WebRtcLogSinkCreated() {
  return webrtc_log_sink::g_sink.load() != nullptr;
}

}  // namespace vexo
