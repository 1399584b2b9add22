/*
 * ObserverHolder: one application observer (the speech-recognition event
 * handler) behind a writer-preferring reader/writer gate. Engine threads
 * notify through the read side while the worker queue replaces or removes the
 * observer through the write side. A waiting writer blocks new readers, so a
 * replacement is never starved, and once SetObserver returns no call into the
 * previous observer is still running: the caller may release it.
 */
#ifndef AUDIO_OBSERVER_HOLDER_H_
#define AUDIO_OBSERVER_HOLDER_H_

#include <stdint.h>

#include <string>

#include "base/engine/reader_writer_gate.h"
#include "vexortc/vexo_rtc_media_defines.h"

namespace vexo {

class ObserverHolder {
 public:
  ObserverHolder() = default;
  ObserverHolder(const ObserverHolder&) = delete;
  ObserverHolder& operator=(const ObserverHolder&) = delete;

  // Replaces the held observer (null removes it); returns only when no
  // notification into the previous one is running.
  void SetObserver(vexortc::IRTCASREngineEventHandler* observer);

  // Each calls the held observer, when there is one, under the read side.
  void NotifySuccess();
  void NotifyMessage(const std::string& text);
  void NotifyError(int32_t code, const std::string& text);

  // True while a SetObserver call waits for or holds the write side.
  bool writer_pending() const { return gate_.writers() > 0; }

 private:
  vexortc::IRTCASREngineEventHandler* observer_ = nullptr;
  ReaderWriterGate gate_;
};

}  // namespace vexo

#endif  // AUDIO_OBSERVER_HOLDER_H_
