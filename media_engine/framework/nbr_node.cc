#include "media_engine/framework/nbr_node.h"

#include <stdio.h>

#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/logging.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

const char* NBRStateName(int32_t state) {
  switch (state) {
    case kNull:
      return "kNull";
    case kReady:
      return "kReady";
    case kPlaying:
      return "kPlaying";
    case kPaused:
      return "kPaused";
    default:
      return "unknown state";
  }
}

bool NBRIsLegalTransition(int32_t from, int32_t to) {
  switch (from) {
    case kNull:
      return to == kReady;
    case kReady:
      return to == kNull || to == kPlaying;
    case kPlaying:
      return to == kNull || to == kPaused;
    case kPaused:
      return to == kNull || to == kPlaying;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- NBRPort

NBRPort::NBRPort(NBRNode* owner, const NBRPortParams& params)
    : owner_(owner), params_(params) {}

NBRPort::~NBRPort() {
  // Only clear a back pointer that still refers to this port; the peer may
  // have been linked elsewhere since.
  NBRPort* peer = peer_.load();
  if (peer && peer->peer_.load() == this)
    peer->peer_.store(nullptr);
  peer_.store(nullptr);
}

bool NBRPort::link(NBRPort* a, NBRPort* b) {
  auto relink = [](NBRPort* port, NBRPort* new_peer) {
    if (!port)
      return;
    NBRPort* old = port->peer_.load();
    if (old && old != new_peer && old->peer_.load() == port)
      old->peer_.store(nullptr);
    port->peer_.store(new_peer);
  };
  relink(a, b);
  relink(b, a);
  return true;
}

const NbrMessageValue* NBRPort::find_param(uint32_t key) const {
  auto it = params_.find(key);
  return it == params_.end() ? nullptr : &it->second;
}

// ----------------------------------------------------------- NBRInputPort

NBROutputPort* NBRInputPort::peer_port() const {
  return static_cast<NBROutputPort*>(peer_.load());
}

int NBRInputPort::pull(std::unique_ptr<NBRBuffer>& out,
                       const NBRPullRequest& request) {
  NBROutputPort* peer = peer_port();
  if (!active() || !peer || !peer->active() || !peer->owner())
    return kTransferNotCarried;
  peer->count_transfers(1);
  return peer->owner()->on_pull(peer, out, request);
}

int NBRInputPort::pull_batch(NBRBufferBatch& batch,
                             const NBRPullRequest& request) {
  NBROutputPort* peer = peer_port();
  if (!active() || !peer || !peer->active() || !peer->owner())
    return kTransferNotCarried;
  peer->count_transfers(static_cast<uint32_t>(batch.size()));
  return peer->owner()->on_pull_batch(peer, batch, request);
}

int NBRInputPort::deliver(std::unique_ptr<NBRBuffer>& buffer) {
  if (!active() || !owner_)
    return kTransferNotCarried;
  std::unique_ptr<NBRBuffer> taken = std::move(buffer);
  owner_->drain_input_queue();
  return owner_->on_push(this, taken);
}

int NBRInputPort::deliver_batch(NBRBufferBatch& batch) {
  if (!active() || !owner_)
    return kTransferNotCarried;
  owner_->drain_input_queue();
  return owner_->on_push_batch(this, batch);
}

// ---------------------------------------------------------- NBROutputPort

NBROutputPort::NBROutputPort(NBRNode* owner, const NBRPortParams& params)
    : NBRPort(owner, params), window_start_ms_(SteadyNowNs() / 1000000) {}

NBRInputPort* NBROutputPort::peer_port() const {
  return static_cast<NBRInputPort*>(peer_.load());
}

void NBROutputPort::count_transfers(uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfer_count_ += n;
}

uint32_t NBROutputPort::transfer_count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transfer_count_;
}

int NBROutputPort::push(std::unique_ptr<NBRBuffer>& buffer) {
  NBRInputPort* peer = peer_port();
  if (!active() || !peer)
    return kTransferNotCarried;
  count_transfers(1);
  std::unique_ptr<NBRBuffer> taken = std::move(buffer);
  NBRNode* receiver = peer->owner();
  if (!peer->active() || !receiver)
    return kTransferNotCarried;  // `taken` is destroyed here.
  receiver->drain_input_queue();
  return receiver->on_push(peer, taken);
}

int NBROutputPort::push_batch(NBRBufferBatch& batch) {
  NBRInputPort* peer = peer_port();
  if (!active() || !peer)
    return kTransferNotCarried;
  NBRNode* receiver = peer->owner();
  if (!peer->active() || !receiver)
    return kTransferNotCarried;
  count_transfers(static_cast<uint32_t>(batch.size()));
  receiver->drain_input_queue();
  return receiver->on_push_batch(peer, batch);
}

int NBROutputPort::serve_pull(std::unique_ptr<NBRBuffer>& out,
                              const NBRPullRequest& request) {
  if (!active() || !owner_)
    return kTransferNotCarried;
  count_transfers(1);
  return owner_->on_pull(this, out, request);
}

int NBROutputPort::serve_pull_batch(NBRBufferBatch& batch,
                                    const NBRPullRequest& request) {
  if (!active() || !owner_)
    return kTransferNotCarried;
  count_transfers(static_cast<uint32_t>(batch.size()));
  return owner_->on_pull_batch(this, batch, request);
}

void NBROutputPort::report_rate(NBRJsonMap& out) {
  report_rate_at(out, SteadyNowNs() / 1000000);
}

void NBROutputPort::report_rate_at(NBRJsonMap& out, int64_t now_ms) {
  uint32_t rate;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t elapsed = now_ms - window_start_ms_;
    if (elapsed <= 100) {
      rate = last_rate_;
    } else {
      rate = static_cast<uint32_t>(static_cast<int64_t>(transfer_count_) *
                                   1000 / elapsed);
      window_start_ms_ = now_ms;
      transfer_count_ = 0;
      last_rate_ = rate;
    }
  }
  out["rate"] = std::to_string(rate);
}

int64_t NBROutputPort::window_start_ms() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_start_ms_;
}

// ---------------------------------------------------------------- NBRNode

NBRNode::NBRNode(NBRNodeFactory* owner_factory)
    : owner_factory_(owner_factory) {}

NBRNode::~NBRNode() {
  DropMessageManager();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!output_ports_.empty())
      output_ports_.pop_back();
    while (!input_ports_.empty())
      input_ports_.pop_back();
  }
  input_queue_.reset();
  lock_.reset();
}

void NBRNode::DropMessageManager() {
  if (!message_manager_)
    return;
  RTC_LOG(LS_INFO) << "node(" << name_ << ") unsubscribe_all";
  message_manager_->unsubscribe_all(this);
  message_manager_ = nullptr;
}

int32_t NBRNode::on_message(const NBRMessage& /*message*/) {
  return 0;
}

void NBRNode::set_name(const std::string& name) {
  name_ = name;
  set_handler_name(name);
}

void NBRNode::set_pipeline(NBRPipeline* pipeline) {
  pipeline_ = pipeline;
  if (pipeline && pipeline->message_manager()) {
    message_manager_ = pipeline->message_manager();
    return;
  }
  DropMessageManager();
}

void NBRNode::set_message_manager(NBRMessageManager* manager) {
  if (manager) {
    message_manager_ = manager;
    return;
  }
  DropMessageManager();
}

int32_t NBRNode::send_message(const NBRMessage& message) {
  if (!message_manager_) {
    RTC_LOG(LS_ERROR) << "handler(" << handler_name()
                      << ") send_message error: manager is null, msg_type:"
                      << message.type();
    return kMessageNoManager;
  }
  return message_manager_->dispatch(message);
}

int32_t NBRNode::subscribe(const NBRMessageFilter& filter) {
  if (!message_manager_) {
    RTC_LOG(LS_ERROR) << "handler(" << handler_name()
                      << ") subscribe error: message_manager is null, filter:"
                      << filter.to_string();
    return kMessageNoManager;
  }
  return message_manager_->subscribe(this, filter);
}

int32_t NBRNode::unsubscribe(const NBRMessageFilter& filter) {
  if (!message_manager_) {
    RTC_LOG(LS_ERROR) << "handler(" << handler_name()
                      << ") unsubscribe error: message_manager is null, filter:"
                      << filter.to_string();
    return kMessageNoManager;
  }
  return message_manager_->unsubscribe(this, filter);
}

bool NBRNode::stamp_message(NBRMessage* message, bool with_media_kind) const {
  if (!pipeline_ || !message)
    return false;
  NBRMessageFieldMap& fields = message->fields();
  if (!fields.contains(kFieldPipelineId)) {
    fields.set(kFieldPipelineId,
               NbrMessageValue::FromUint32(
                   static_cast<uint32_t>(pipeline_->pipeline_id())));
  }
  if (with_media_kind && !fields.contains(kFieldMediaKind)) {
    const int32_t type = pipeline_->pipeline_type();
    uint32_t kind = 0;
    if (type >= 0 && type <= 5)
      kind = 1;
    else if (type >= 6 && type <= 9)
      kind = 2;
    fields.set(kFieldMediaKind, NbrMessageValue::FromUint32(kind));
  }
  return true;
}

void NBRNode::on_queued_message(std::unique_ptr<NBRMessage>& /*message*/) {}

void NBRNode::drain_input_queue() {
  if (!input_queue_)
    return;
  std::unique_ptr<NBRMessage> message = input_queue_->try_pop();
  if (message)
    on_queued_message(message);
}

void NBRNode::to_json(NBRJsonMap& out) {
  out["name"] = name_;
  out["state"] = std::to_string(state_.load());
}

int32_t NBRNode::on_state_change(int32_t /*from*/, int32_t /*to*/) {
  return 0;
}

int32_t NBRNode::on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>&) {
  return kTransferNotHandled;
}

int32_t NBRNode::on_pull(NBROutputPort*,
                         std::unique_ptr<NBRBuffer>&,
                         const NBRPullRequest&) {
  return kTransferNotHandled;
}

int32_t NBRNode::on_push_batch(NBRInputPort*, NBRBufferBatch&) {
  return kTransferNotHandled;
}

int32_t NBRNode::on_pull_batch(NBROutputPort*,
                               NBRBufferBatch&,
                               const NBRPullRequest&) {
  return kTransferNotHandled;
}

int32_t NBRNode::set_state(int32_t target) {
  const int32_t current = state_;
  if (target == current)
    return 0;
  if (!NBRIsLegalTransition(current, target)) {
    RTC_LOG(LS_ERROR) << "node(" << name_ << ") state from "
                      << NBRStateName(current) << " to " << NBRStateName(target)
                      << ", illegal operation";
    return 1;
  }
  int32_t result;
  if (target == kNull) {
    if (current == kPlaying) {
      on_state_change(kPlaying, kPaused);
      state_ = kPaused;
    }
    set_ports_active(false);
    result = on_state_change(state_, kNull);
  } else {
    result = on_state_change(current, target);
  }
  if (result == 1) {
    RTC_LOG(LS_ERROR) << "node(" << name_ << ") state from "
                      << NBRStateName(state_) << " to " << NBRStateName(target)
                      << ", failed!!";
    return 1;
  }
  if (target == kReady && state_ == kNull)
    set_ports_active(true);
  state_ = target;
  return result;
}

// ------------------------------------------------------------------ ports

void NBRNode::set_ports_active(bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& port : input_ports_)
    port->set_active(active);
  for (auto& port : output_ports_)
    port->set_active(active);
}

NBRInputPort* NBRNode::create_input_port(const NBRPortParams& params) {
  auto port = std::make_unique<NBRInputPort>(this, params);
  NBRInputPort* raw = port.get();
  add_input_port(std::move(port));
  return raw;
}

NBROutputPort* NBRNode::create_output_port(const NBRPortParams& params) {
  auto port = std::make_unique<NBROutputPort>(this, params);
  NBROutputPort* raw = port.get();
  add_output_port(std::move(port));
  return raw;
}

void NBRNode::add_input_port(std::unique_ptr<NBRInputPort> port) {
  std::lock_guard<std::mutex> lock(mutex_);
  port->set_active(state_ != kNull);
  input_ports_.push_back(std::move(port));
}

void NBRNode::add_output_port(std::unique_ptr<NBROutputPort> port) {
  std::lock_guard<std::mutex> lock(mutex_);
  port->set_active(state_ != kNull);
  output_ports_.push_back(std::move(port));
}

NBRInputPort* NBRNode::first_input_port() {
  std::lock_guard<std::mutex> lock(mutex_);
  return input_ports_.empty() ? nullptr : input_ports_.front().get();
}

NBROutputPort* NBRNode::first_output_port() {
  std::lock_guard<std::mutex> lock(mutex_);
  return output_ports_.empty() ? nullptr : output_ports_.front().get();
}

NBRInputPort* NBRNode::find_input_port(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& port : input_ports_) {
    if (port->name() == name)
      return port.get();
  }
  return nullptr;
}

NBROutputPort* NBRNode::find_output_port(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& port : output_ports_) {
    if (port->name() == name)
      return port.get();
  }
  return nullptr;
}

void NBRNode::remove_input_port(NBRInputPort* port) {
  erase_input_port(port);
}

void NBRNode::remove_output_port(NBROutputPort* port) {
  erase_output_port(port);
}

namespace {

template <typename PortList, typename Port>
bool ErasePort(PortList& list, Port* port) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == port) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

template <typename PortList>
bool ErasePortByPipelineId(PortList& list, uint32_t pipeline_id) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    const NbrMessageValue* id = (*it)->find_param(0);
    if (id && id->AsUint32() == pipeline_id) {
      list.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace

void NBRNode::erase_input_port(NBRInputPort* port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ErasePort(input_ports_, port)) {
    RTC_LOG(LS_WARNING) << "remove_input_port cannot find the input port: "
                        << (port ? port->name() : std::string());
  }
}

void NBRNode::erase_output_port(NBROutputPort* port) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ErasePort(output_ports_, port)) {
    RTC_LOG(LS_WARNING) << "remove_output_port cannot find the output port: "
                        << (port ? port->name() : std::string());
  }
}

void NBRNode::release_input_port_by_pipeline_id(uint32_t pipeline_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ErasePortByPipelineId(input_ports_, pipeline_id)) {
    RTC_LOG(LS_WARNING) << "release_input_port_by_pipeline_id:" << pipeline_id
                        << " cannot find the input port";
  }
}

void NBRNode::release_output_port_by_pipeline_id(uint32_t pipeline_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ErasePortByPipelineId(output_ports_, pipeline_id)) {
    RTC_LOG(LS_WARNING) << "release_output_port_by_pipeline_id:" << pipeline_id
                        << " cannot find the output port";
  }
}

bool NBRNode::connect(NBRNode* source,
                      const NBRPortParams& output_params,
                      NBRNode* target,
                      const NBRPortParams& input_params,
                      int32_t link_kind) {
  if (!source || !target)
    return false;
  NBROutputPort* out = source->create_output_port(output_params);
  if (!out)
    return false;
  out->set_link_kind(link_kind);
  NBRInputPort* in = target->create_input_port(input_params);
  if (!in)
    return false;
  in->set_link_kind(link_kind);
  return NBRPort::link(out, in);
}

bool NBRNode::link_to(NBRNode* other) {
  if (!other)
    return false;
  // Read the other node's port first so that its mutex is never taken while
  // ours is held (and a node may link to itself).
  NBRInputPort* in = other->first_input_port();
  std::lock_guard<std::mutex> lock(mutex_);
  if (output_ports_.empty() || !in)
    return false;
  return NBRPort::link(output_ports_.front().get(), in);
}

std::string NBRNode::make_indexed_name(const std::string& prefix, uint32_t n) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%s%u", prefix.c_str(), n);
  return buf;
}

std::string NBRNode::make_indexed_name(const std::string& prefix,
                                       uint32_t a,
                                       uint32_t b) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%s%u_%u", prefix.c_str(), a, b);
  return buf;
}

bool NBRNode::has_indexed_name(const std::string& text,
                               const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0 ||
      text.size() < prefix.size())
    return false;
  if (text.size() == prefix.size())
    return true;
  const char c = text[prefix.size()];
  return c >= '0' && c <= '9';
}

}  // namespace nbr
