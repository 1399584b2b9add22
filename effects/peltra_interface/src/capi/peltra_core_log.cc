#include "effects/peltra_interface/src/capi/peltra_core_log.h"

#include <atomic>
#include <mutex>

#include "effects/peltra_interface/src/capi/easylogging_config.h"

namespace peltra {

namespace {

std::atomic<PeltraCoreLogSink> g_peltra_core_log_sink{nullptr};

// Formats each entry with the logger's format for its level and hands it to
// the stored callback.
class PeltraCoreLogDispatch : public el::LogDispatchCallback {
 protected:
  void handle(const el::LogDispatchData* data) override {
    const PeltraCoreLogSink sink = g_peltra_core_log_sink.load();
    if (sink == nullptr || data == nullptr || data->logMessage() == nullptr) {
      return;
    }
    const el::LogMessage* message = data->logMessage();
    const std::string line =
        message->logger()->logBuilder()->build(message, false);
    sink(line.c_str(), static_cast<int32_t>(message->level()));
  }
};

// Replaces the console and file dispatch by the callback dispatch, once.
void setUpPeltraCoreLogger() {
  static std::once_flag once;
  std::call_once(once, [] {
    el::Helpers::uninstallLogDispatchCallback<
        el::base::DefaultLogDispatchCallback>("DefaultLogDispatchCallback");
    el::Helpers::installLogDispatchCallback<PeltraCoreLogDispatch>(
        "PeltraCoreLogDispatch");
    el::Logger* logger = el::Loggers::getLogger(ELPP_DEFAULT_LOGGER, true);
    if (logger != nullptr) {
      el::Configurations configurations;
      configurations.setToDefault();
      configurations.setGlobally(el::ConfigurationType::ToFile, "false");
      configurations.setGlobally(el::ConfigurationType::ToStandardOutput,
                                 "false");
      logger->configure(configurations);
    }
  });
}

}  // namespace

void peltraCoreLog(PeltraCoreLogLevel level,
                   const char* file,
                   int line,
                   const char* function,
                   const std::string& text) {
  try {
    setUpPeltraCoreLogger();
    el::base::Writer(static_cast<el::Level>(level), file,
                     static_cast<el::base::type::LineNumber>(line), function,
                     el::base::DispatchAction::NormalLog)
            .construct(1, ELPP_DEFAULT_LOGGER)
        << text;
  } catch (...) {
    // Logging never fails its caller.
  }
}

void peltraCoreStoreLogCallback(PeltraCoreLogSink callback) {
  setUpPeltraCoreLogger();
  g_peltra_core_log_sink.store(callback);
}

}  // namespace peltra
