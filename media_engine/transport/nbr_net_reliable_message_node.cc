#include "media_engine/transport/nbr_net_reliable_message_node.h"

#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/logging.h"
#include "base/rtc/thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

namespace nbr_net_reliable_message_node {

// Runs one closure on the node's task queue.
class ReliableMessageClosureTask : public NBRQueuedTask {
 public:
  explicit ReliableMessageClosureTask(std::function<void()> fn)
      : fn_(std::move(fn)) {}
  bool Run() override {
    if (fn_)
      fn_();
    return true;
  }

 private:
  std::function<void()> fn_;
};

constexpr int32_t kReliableMediaKindVideo = 2;

// " name: " followed by the first `count` entries, each followed by ";".
void AppendHistogram(std::ostringstream& out,
                     const char* name,
                     const std::vector<int32_t>& values,
                     size_t count) {
  out << " " << name << ": ";
  for (size_t i = 0; i < count && i < values.size(); ++i)
    out << values[i] << ";";
}

// Copies the report's per-layer values below `count` into `target`.
void CopyLayerValues(const std::map<uint32_t, int32_t>& source,
                     size_t count,
                     std::vector<int32_t>* target) {
  for (const auto& entry : source) {
    if (entry.first < count && entry.first < target->size())
      (*target)[entry.first] = entry.second;
  }
}

}  // namespace nbr_net_reliable_message_node

NBRNetReliableMessageNode::NBRNetReliableMessageNode(
    NBRNodeFactory* factory,
    const NBRNetReliableMessageNodeSettings& settings)
    : NBRNode(factory),
      thread_(settings.thread),
      task_queue_(settings.thread
                      ? CreateNbrTaskQueueOnRtcThread(settings.thread)
                      : nullptr),
      liveness_(std::make_shared<Liveness>()) {
  liveness_->node = this;
}

NBRNetReliableMessageNode::~NBRNetReliableMessageNode() {
  {
    std::lock_guard<std::mutex> lock(liveness_->mutex);
    liveness_->node = nullptr;
  }
  InvokeOnNodeThread("~NBRNetReliableMessageNode", [this] {
    while (!observers_.empty()) {
      const int32_t id = observers_.begin()->first;
      stream_ids_.erase(id);
      observers_.erase(id);
    }
  });
  // Drops the tasks not yet run and waits for one that is running.
  task_queue_.reset();
}

template <typename Fn>
auto NBRNetReliableMessageNode::InvokeOnNodeThread(const char* location,
                                                   Fn&& fn) const
    -> decltype(fn()) {
  if (!thread_ || thread_->IsCurrent())
    return fn();
  return thread_->Invoke<decltype(fn())>(RTC_FROM_HERE_WITH_FUNCTION(location),
                                         std::forward<Fn>(fn));
}

void NBRNetReliableMessageNode::Post(std::function<void()> fn) {
  if (!task_queue_) {
    fn();
    return;
  }
  task_queue_->post_task(
      std::make_unique<
          nbr_net_reliable_message_node::ReliableMessageClosureTask>(
          std::move(fn)));
}

int32_t NBRNetReliableMessageNode::on_state_change(int32_t from, int32_t to) {
  if (from != kNull || to != kReady)
    return 0;
  for (int32_t type : {reliable_message::kVideoMultiSliceSupport,
                       reliable_message::kVideoChangeCodecRequest,
                       reliable_message::kP2PConnectionChanged}) {
    const int32_t result = subscribe(NBRMessageFilter::Create(type));
    if (result != kMessageOk) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "handler(" << name()
          << ") message_filter subscribe error, msg_type:" << type
          << ", ret:" << result;
    }
  }
  InvokeOnNodeThread("on_state_change", [this] { RegisterTypes(); });
  return 0;
}

void NBRNetReliableMessageNode::RegisterTypes() {
  struct Registration {
    int32_t id;
    const char* name;
    int32_t receive_type;
  };
  const Registration registrations[] = {
      {kReliableMultiSliceStream, kMultiSliceStreamTypeName,
       reliable_message::kVideoMultiSliceSwitch},
      {kReliableStreamMetadata, kStreamMetadataTypeName, -1},
      {kReliableVideoChangeCodec, kVideoChangeCodecTypeName,
       reliable_message::kVideoChangeCodecRecv},
  };
  for (const Registration& r : registrations) {
    type_names_[r.id] = r.name;
    type_ids_[r.name] = r.id;
    receive_message_types_[r.id] = r.receive_type;
  }
}

int32_t NBRNetReliableMessageNode::on_message(const NBRMessage& message) {
  if (message.sender() == this)
    return 0;
  const uint32_t pipeline_id =
      message.fields()
          .get_uint32(reliable_message::kFieldPipelineId)
          .value_or(0);
  switch (message.type()) {
    case reliable_message::kVideoChangeCodecRequest:
      RTC_LOG_M(LM_NETWORK, LS_INFO) << "reliable node change codec message.";
      return send_reliable_msg(ReliableMessageObjectOf(message), pipeline_id)
                 ? 1
                 : 0;
    case reliable_message::kVideoMultiSliceSupport: {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "reliable node receive multi slice support message.";
      const NBRReliableMessage* object = ReliableMessageObjectOf(message);
      NBRGlobalContext* global = NodePipelineContext(this);
      if (global && global->p2p_connected())
        return send_reliable_msg(object, pipeline_id) ? 1 : 0;
      if (!object)
        return 0;
      PendingEntry entry;
      entry.pipeline_id = pipeline_id;
      if (const auto* flagged =
              dynamic_cast<const NBRBoolReliableMessageValue*>(object)) {
        entry.message.flag = flagged->flag;
      }
      std::lock_guard<std::mutex> lock(pending_mutex_);
      pending_[reliable_message::kVideoMultiSliceSupport] = entry;
      return 1;
    }
    case reliable_message::kP2PConnectionChanged: {
      NBRGlobalContext* global = NodePipelineContext(this);
      std::lock_guard<std::mutex> lock(pending_mutex_);
      if (global && global->p2p_connected() && !pending_.empty()) {
        for (const auto& entry : pending_)
          send_reliable_msg(&entry.second.message, entry.second.pipeline_id);
        pending_.clear();
      }
      return 1;
    }
    default:
      return 0;
  }
}

bool NBRNetReliableMessageNode::send_reliable_msg(
    const NBRReliableMessage* message,
    uint32_t pipeline_id) {
  if (!message)
    return false;
  std::string data = message->serialize();
  const int32_t type_id = message->type_id();
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "Node send Reliable Msg, type:" << type_id << ",data:" << data;
  const int32_t id = static_cast<int32_t>(pipeline_id);
  Post([this, id, type_id, data = std::move(data)] {
    SendOnNodeThread(id, type_id, data);
  });
  return true;
}

void NBRNetReliableMessageNode::SendOnNodeThread(int32_t pipeline_id,
                                                 int32_t type_id,
                                                 const std::string& data) {
  auto it = observers_.find(pipeline_id);
  if (it == observers_.end() || !it->second)
    return;
  auto name = type_names_.find(type_id);
  it->second->send(name == type_names_.end() ? "Unknown" : name->second, data);
}

bool NBRNetReliableMessageNode::link_reliable_message_observer(
    std::shared_ptr<NBRReliableMessageObserver> observer,
    uint32_t pipeline_id) {
  if (!observer)
    return false;
  return InvokeOnNodeThread("link_reliable_message_observer", [&]() -> bool {
    const int32_t id = static_cast<int32_t>(pipeline_id);
    std::string stream_id;
    if (NBRGlobalContext* global = NodePipelineContext(this)) {
      if (NBRNetworkContext* network =
              global->find_network_context(pipeline_id))
        stream_id = network->stream_id;
    }
    stream_ids_[id] = stream_id;
    if (observers_.count(id) != 0) {
      RTC_LOG_M(LM_NETWORK, LS_ERROR) << "duplicate sub pipeline id " << id;
      return false;
    }
    if (!observer->has_handler()) {
      std::weak_ptr<Liveness> weak = liveness_;
      observer->set_handler([weak](const std::string& type,
                                   const std::string& data) {
        std::shared_ptr<Liveness> liveness = weak.lock();
        if (!liveness)
          return;
        std::lock_guard<std::mutex> lock(liveness->mutex);
        NBRNetReliableMessageNode* node = liveness->node;
        if (!node)
          return;
        node->Post([node, type, data] { node->on_reliable_msg(type, data); });
      });
    }
    observers_[id] = std::move(observer);
    return true;
  });
}

bool NBRNetReliableMessageNode::unlink_reliable_message_observer(
    uint32_t pipeline_id) {
  return InvokeOnNodeThread("unlink_reliable_message_observer", [&]() -> bool {
    const int32_t id = static_cast<int32_t>(pipeline_id);
    stream_ids_.erase(id);
    return observers_.erase(id) != 0;
  });
}

bool NBRNetReliableMessageNode::has_observer_entry(uint32_t pipeline_id) const {
  return InvokeOnNodeThread("has_observer_entry", [&]() -> bool {
    return observers_.count(static_cast<int32_t>(pipeline_id)) != 0;
  });
}

std::shared_ptr<NBRReliableMessageObserver> NBRNetReliableMessageNode::observer(
    uint32_t pipeline_id) const {
  return InvokeOnNodeThread(
      "observer", [&]() -> std::shared_ptr<NBRReliableMessageObserver> {
        auto it = observers_.find(static_cast<int32_t>(pipeline_id));
        return it == observers_.end() ? nullptr : it->second;
      });
}

void NBRNetReliableMessageNode::on_reliable_msg(const std::string& type,
                                                const std::string& data) {
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "receive reliable message, type:" << type << ",data:" << data;
  auto id = type_ids_.find(type);
  if (id == type_ids_.end())
    return;
  std::unique_ptr<NBRReliableMessage> message =
      CreateReliableMessageValue(id->second);
  if (!message || !message->parse(data))
    return;
  if (id->second == kReliableStreamMetadata) {
    HandleDemandReport(*static_cast<NBRStreamMetadataValue*>(message.get()));
    return;
  }
  auto receive_type = receive_message_types_.find(id->second);
  if (receive_type == receive_message_types_.end() || receive_type->second < 0)
    return;
  NBRMessage out;
  MakeReliableMessageNodeMessage(&out, message.get(), 0, this,
                                 receive_type->second);
  send_message(out);
}

void NBRNetReliableMessageNode::HandleDemandReport(
    const NBRStreamMetadataValue& report) {
  NBRGlobalContext* global = NodePipelineContext(this);
  if (!global)
    return;
  const std::set<int32_t> local_video = global->video_send_pipeline_ids();
  int32_t pipeline_id = 0;
  bool found = false;
  for (const auto& entry : stream_ids_) {
    if (entry.second == report.stream_id &&
        local_video.count(entry.first) != 0) {
      pipeline_id = entry.first;
      found = true;
      break;
    }
  }
  if (!found)
    return;
  NBRVideoSendSubpipelineContext* record =
      global->find_video_send_subpipeline_context(pipeline_id);
  if (!record)
    return;
  const uint32_t previous = record->last_on_demand_stat;
  if (previous != report.subvideo_mask) {
    NBRMessage update(reliable_message::kOnDemandBitmaskUpdate, this);
    update.fields().set(
        reliable_message::kFieldMediaKind,
        NbrMessageValue::FromUint32(
            nbr_net_reliable_message_node::kReliableMediaKindVideo));
    update.fields().set(reliable_message::kFieldOnDemandBitmask,
                        NbrMessageValue::FromUint32(report.subvideo_mask));
    update.fields().set(
        reliable_message::kFieldPipelineId,
        NbrMessageValue::FromUint32(static_cast<uint32_t>(pipeline_id)));
    send_message(update);
    record->last_on_demand_stat = report.subvideo_mask;
  }
  const size_t layers =
      record->layer_count > 0 ? static_cast<size_t>(record->layer_count) : 0;
  nbr_net_reliable_message_node::CopyLayerValues(
      report.video_subscribers, layers, &record->demand_subscribers);
  nbr_net_reliable_message_node::CopyLayerValues(report.video_kbps, layers,
                                                 &record->demand_kbps);
  nbr_net_reliable_message_node::CopyLayerValues(report.video_fps, layers,
                                                 &record->demand_fps);
  std::ostringstream feedback;
  nbr_net_reliable_message_node::AppendHistogram(
      feedback, "video_subscriber_hist", record->demand_subscribers, layers);
  nbr_net_reliable_message_node::AppendHistogram(feedback, "video_kbps_hist",
                                                 record->demand_kbps, layers);
  nbr_net_reliable_message_node::AppendHistogram(feedback, "video_fps_hist",
                                                 record->demand_fps, layers);
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "on_reliable_msg, parse data channel on-demand bitmask, stream id: "
      << report.stream_id << "subpipeline id: " << pipeline_id
      << ", last stat: " << previous << ", cur stat: " << report.subvideo_mask
      << " e2e_feedback_info{" << feedback.str() << "}";
}

}  // namespace nbr
