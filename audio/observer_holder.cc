#include "audio/observer_holder.h"

namespace vexo {

void ObserverHolder::SetObserver(vexortc::IRTCASREngineEventHandler* observer) {
  GateWriteScope scope(gate_);
  observer_ = observer;
}

void ObserverHolder::NotifySuccess() {
  GateReadScope scope(gate_);
  if (observer_ != nullptr)
    observer_->onSuccess();
}

void ObserverHolder::NotifyMessage(const std::string& text) {
  GateReadScope scope(gate_);
  if (observer_ != nullptr)
    observer_->onMessage(text.c_str());
}

void ObserverHolder::NotifyError(int32_t code, const std::string& text) {
  GateReadScope scope(gate_);
  if (observer_ != nullptr)
    observer_->onError(code, text.c_str());
}

}  // namespace vexo
