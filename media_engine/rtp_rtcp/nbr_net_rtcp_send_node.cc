#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"

#include <cstring>
#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/app.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"
#include "media_engine/rtp_rtcp/transport_feedback.h"

namespace nbr {
namespace nbr_net_rtcp_send_node {

constexpr int64_t kSystemInfoIntervalMs = 1000;
constexpr int32_t kSubscribedTypes[] = {
    kKeyFramePacketized,    kRequestKeyFrame,   kSendNack,
    kSendFecNack,           kSendRemb,          kFirstPacketsReceived,
    kSendTransportFeedback, kReportAckRequest,  kSendNetFeedback,
    kPipelineActiveChanged, kSendTargetBitrate, kP2PConnectionChanged,
    kSendStreamBitrates,    kSendFrameAck};

// A posted closure.
class ClosureTask : public NBRQueuedTask {
 public:
  explicit ClosureTask(std::function<void()> closure)
      : closure_(std::move(closure)) {}
  bool Run() override {
    closure_();
    return true;
  }

 private:
  std::function<void()> closure_;
};

// Elements of an octet-list field; a trailing partial element is ignored.
template <typename T>
std::vector<T> ReadList(const NbrMessageValue* value) {
  std::vector<T> out;
  if (value == nullptr)
    return out;
  const void* data = value->GetData(nullptr);
  if (data == nullptr)
    return out;
  const size_t count = static_cast<size_t>(value->size()) / sizeof(T);
  out.resize(count);
  if (count)
    std::memcpy(out.data(), data, count * sizeof(T));
  return out;
}

struct AckSink {
  std::vector<std::vector<uint8_t>>* fragments;
};

void CollectAckFragment(void* context, const uint8_t* data, size_t length) {
  static_cast<AckSink*>(context)->fragments->emplace_back(data, data + length);
}

}  // namespace nbr_net_rtcp_send_node

NBRNetRtcpSendNode::NBRNetRtcpSendNode(NBRNodeFactory* factory,
                                       const RtcpSendNodeParams& params)
    : NBRNode(factory),
      clock_(params.clock ? params.clock : std::make_shared<NbrSteadyClock>()),
      task_queue_(params.task_queue),
      guard_(std::make_shared<Guard>()) {
  last_system_info_ns_ = clock_->NowNs();
  if (!task_queue_)
    task_queue_ = CreateNbrTaskQueue("NBRNetRtcpSend", 0);
  guard_->node = this;
}

NBRNetRtcpSendNode::~NBRNetRtcpSendNode() {
  {
    // Waits for a report task in progress; later ones find no node.
    std::lock_guard<std::mutex> lock(guard_->mutex);
    guard_->node = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(map_mutex_);
    senders_.clear();
  }
  task_queue_.reset();
}

bool NBRNetRtcpSendNode::AddPipeline(uint32_t pipeline_id) {
  std::lock_guard<std::mutex> lock(map_mutex_);
  if (senders_.count(pipeline_id))
    return false;
  NBRGlobalContext* context = NodePipelineContext(this);
  if (context == nullptr)
    return true;
  engine_statistics_ = &context->network_statistics_group();
  NBRNetworkContext* network = context->find_network_context(pipeline_id);
  if (network == nullptr || network->rtcp_ssrcs.empty())
    return true;
  std::vector<SenderSlot>& slots = senders_[pipeline_id];
  const size_t count = network->rtcp_ssrcs.size();
  slots.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t serial = next_serial_++;
    auto sender = std::make_unique<NBRNetRtcpSender>(
        pipeline_id, clock_, context,
        [this, pipeline_id, i, serial](std::function<void()> task,
                                       int64_t delay_ms) {
          ScheduleReport(pipeline_id, i, serial, std::move(task), delay_ms);
        },
        static_cast<int32_t>(i));
    sender->SetSendCallback(
        [this, pipeline_id](const std::vector<uint8_t>& octets) {
          SendRtcpPacket(pipeline_id, octets, true);
        });
    slots[i].sender = std::move(sender);
    slots[i].serial = serial;
    slots[i].sender->Start();
  }
  return true;
}

void NBRNetRtcpSendNode::RemovePipeline(uint32_t pipeline_id, bool send_bye) {
  std::lock_guard<std::mutex> lock(map_mutex_);
  auto it = senders_.find(pipeline_id);
  if (it == senders_.end())
    return;
  if (send_bye) {
    for (SenderSlot& slot : it->second)
      slot.sender->SendBye();
  }
  senders_.erase(it);
}

void NBRNetRtcpSendNode::OnRrtrReceived(uint32_t pipeline_id,
                                        const RrtrInfo& record) {
  if (!playing())
    return;
  std::lock_guard<std::mutex> lock(map_mutex_);
  auto it = senders_.find(pipeline_id);
  if (it == senders_.end())
    return;
  for (SenderSlot& slot : it->second)
    slot.sender->OnRrtrReceived(record);
}

void NBRNetRtcpSendNode::register_pipeline_id(uint32_t pipeline_id) {
  AddPipeline(pipeline_id);
}

void NBRNetRtcpSendNode::remove_pipeline_id(uint32_t pipeline_id,
                                            bool stop_senders) {
  RemovePipeline(pipeline_id, stop_senders);
}

void NBRNetRtcpSendNode::on_extended_report(int32_t value, const void* record) {
  if (record == nullptr)
    return;
  OnRrtrReceived(static_cast<uint32_t>(value),
                 *static_cast<const RrtrInfo*>(record));
}

size_t NBRNetRtcpSendNode::SenderCount(uint32_t pipeline_id) const {
  std::lock_guard<std::mutex> lock(map_mutex_);
  auto it = senders_.find(pipeline_id);
  return it == senders_.end() ? 0 : it->second.size();
}

NBRNetRtcpSender* NBRNetRtcpSendNode::FindSender(uint32_t pipeline_id,
                                                 size_t index) const {
  std::lock_guard<std::mutex> lock(map_mutex_);
  auto it = senders_.find(pipeline_id);
  if (it == senders_.end() || index >= it->second.size())
    return nullptr;
  return it->second[index].sender.get();
}

NBRNetRtcpSender* NBRNetRtcpSendNode::FirstSenderLocked(
    uint32_t pipeline_id) const {
  auto it = senders_.find(pipeline_id);
  if (it == senders_.end() || it->second.empty())
    return nullptr;
  return it->second[0].sender.get();
}

void NBRNetRtcpSendNode::ScheduleReport(uint32_t pipeline_id,
                                        size_t index,
                                        uint64_t serial,
                                        std::function<void()> task,
                                        int64_t delay_ms) {
  if (!task_queue_)
    return;
  std::weak_ptr<Guard> weak_guard = guard_;
  auto closure = [weak_guard, pipeline_id, index, serial, task]() {
    std::shared_ptr<Guard> guard = weak_guard.lock();
    if (!guard)
      return;
    std::lock_guard<std::mutex> lock(guard->mutex);
    if (guard->node)
      guard->node->RunReport(pipeline_id, index, serial, task);
  };
  task_queue_->post_delayed_task(
      std::make_unique<nbr_net_rtcp_send_node::ClosureTask>(std::move(closure)),
      static_cast<uint32_t>(delay_ms < 0 ? 0 : delay_ms));
}

void NBRNetRtcpSendNode::RunReport(uint32_t pipeline_id,
                                   size_t index,
                                   uint64_t serial,
                                   const std::function<void()>& task) {
  std::lock_guard<std::mutex> lock(map_mutex_);
  auto it = senders_.find(pipeline_id);
  // Only the very sender that scheduled the task.
  if (it == senders_.end() || index >= it->second.size() ||
      it->second[index].serial != serial)
    return;
  task();
}

void NBRNetRtcpSendNode::SendRtcpPacket(uint32_t pipeline_id,
                                        const std::vector<uint8_t>& octets,
                                        bool count_and_check_state) {
  if (count_and_check_state) {
    if (!playing())
      return;
    if (engine_statistics_)
      engine_statistics_->rtcp_send_bitrate.Update(octets.size() * 8);
  }
  std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(6);
  if (!buffer || !buffer->network_info())
    return;
  buffer->network_info()->pipeline_ids.insert(pipeline_id);
  auto memory = std::make_unique<NBRCpuMemory>(octets.size());
  if (memory->capacity() < octets.size() ||
      (octets.size() > 0 && memory->mutable_data() == nullptr)) {
    if (NBRGlobalContext* context = NodePipelineContext(this))
      context->failed_packet_allocations.fetch_add(1);
    return;
  }
  memory->append(octets.data(), octets.size());
  buffer->append_memory(std::move(memory));
  if (rtcp_port_ == nullptr)
    return;
  // A buffer the port does not take is freed here.
  rtcp_port_->push(buffer);
}

int32_t NBRNetRtcpSendNode::on_message(const NBRMessage& message) {
  const NBRMessageFieldMap& fields = message.fields();
  const std::optional<uint32_t> pipeline_id = fields.get_uint32(3);
  switch (message.type()) {
    case kPipelineActiveChanged: {
      const std::optional<bool> active = fields.get_bool(13);
      if (!active || !pipeline_id)
        return 1;
      if (*active) {
        AddPipeline(*pipeline_id);
      } else {
        std::lock_guard<std::mutex> lock(map_mutex_);
        senders_.erase(*pipeline_id);
      }
      return 1;
    }
    case kP2PConnectionChanged: {
      std::lock_guard<std::mutex> lock(map_mutex_);
      for (auto& entry : senders_) {
        for (SenderSlot& slot : entry.second)
          slot.sender->Reset();
      }
      return 1;
    }
    default:
      break;
  }
  if (!playing())
    return 0;
  switch (message.type()) {
    case kKeyFramePacketized: {
      // Both fields must be present; their values are not used.
      if (message.find_value(3) == nullptr || message.find_value(4) == nullptr)
        return 0;
      std::lock_guard<std::mutex> lock(map_mutex_);
      for (auto& entry : senders_) {
        for (SenderSlot& slot : entry.second)
          slot.sender->Process();
      }
      return 1;
    }
    case kReportAckRequest:
      HandleAckRequest(message);
      return 1;
    case kSendNetFeedback: {
      if (!pipeline_id) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "receive netfeedback request  with no pipeline id";
        return 0;
      }
      std::lock_guard<std::mutex> lock(map_mutex_);
      NBRNetRtcpSender* sender = FirstSenderLocked(*pipeline_id);
      if (!sender) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "send net feedback for pipeline " << *pipeline_id
            << " failed, pipeline not exitst";
        return 0;
      }
      sender->SendNetFeedback();
      return 1;
    }
    case kSendTargetBitrate:
    case kSendStreamBitrates: {
      if (!pipeline_id)
        return 0;
      std::lock_guard<std::mutex> lock(map_mutex_);
      auto it = senders_.find(*pipeline_id);
      if (it == senders_.end() || it->second.empty()) {
        RTC_LOG_M(LM_NETWORK, LS_ERROR)
            << "send target bitrate failed for pipeline " << *pipeline_id
            << " failed, pipeline not exitst";
        return 0;
      }
      if (message.type() == kSendTargetBitrate) {
        const std::optional<uint32_t> index = fields.get_uint32(4);
        const std::optional<int32_t> a = fields.get_int(1018);
        const std::optional<int32_t> b = fields.get_int(1032);
        const std::optional<int32_t> c = fields.get_int(1033);
        if (!index || !a || !b || !c || *index >= it->second.size())
          return 0;
        it->second[*index].sender->SetTargetBitrate(*a, *b, *c);
        return 1;
      }
      const NbrMessageValue* value = message.find_value(1031);
      auto table = value ? std::dynamic_pointer_cast<NBRStreamBitrateTable>(
                               value->object())
                         : nullptr;
      if (!table)
        return 0;
      it->second[0].sender->SetStreamBitrates(table->entries);
      return 1;
    }
    default:
      break;
  }
  if (!pipeline_id)
    return 0;
  std::lock_guard<std::mutex> lock(map_mutex_);
  NBRNetRtcpSender* sender = FirstSenderLocked(*pipeline_id);
  if (!sender)
    return 0;
  switch (message.type()) {
    case kRequestKeyFrame:
      sender->RequestKeyFrame(fields.get_bool(1012).value_or(false));
      return 1;
    case kSendNack:
    case kSendFecNack: {
      const NbrMessageValue* list = message.find_value(1001);
      if (!list)
        return 0;
      sender->SendNack(nbr_net_rtcp_send_node::ReadList<uint16_t>(list),
                       message.type() == kSendFecNack);
      return 1;
    }
    case kSendRemb: {
      const std::optional<int64_t> bitrate = fields.get_int64(1002);
      const NbrMessageValue* ssrcs = message.find_value(1003);
      if (!bitrate || !ssrcs)
        return 0;
      sender->SetRemb(*bitrate,
                      nbr_net_rtcp_send_node::ReadList<uint32_t>(ssrcs));
      return 1;
    }
    case kSendTransportFeedback:
      HandleTransportFeedback(*pipeline_id, message);
      return 1;
    case kFirstPacketsReceived:
      sender->SendFirstRtpFeedback();
      return 1;
    case kSendFrameAck: {
      const NbrMessageValue* values = message.find_value(1025);
      const std::optional<bool> flag0 = fields.get_bool(1026);
      const std::optional<bool> flag2 = fields.get_bool(1028);
      const std::optional<uint32_t> level = fields.get_uint32(4);
      if (!values || !flag0 || !flag2 || !level)
        return 0;
      if (!sender->frame_ack_enabled())
        return 0;
      std::optional<uint16_t> last_seq;
      if (const std::optional<uint16_t> seq = fields.get_uint16(1027))
        last_seq = *seq;
      sender->SetFrameAck(nbr_net_rtcp_send_node::ReadList<uint16_t>(values),
                          *flag0 ? 1 : 0, *flag2 ? 1 : 0, *level, last_seq);
      return 1;
    }
    default:
      return 0;
  }
}

// Called under the map mutex.
void NBRNetRtcpSendNode::HandleTransportFeedback(uint32_t pipeline_id,
                                                 const NBRMessage& message) {
  NBRNetRtcpSender* sender = FirstSenderLocked(pipeline_id);
  const NbrMessageValue* octets = message.find_value(1004);
  if (!sender || !octets)
    return;
  const void* data = octets->GetData(nullptr);
  if (data == nullptr)
    return;
  bool with_system_info = false;
  const int64_t now_ns = clock_->NowNs();
  if (sender->sys_feedback_enabled() &&
      now_ns / 1000000 - last_system_info_ns_ / 1000000 >
          nbr_net_rtcp_send_node::kSystemInfoIntervalMs) {
    with_system_info = true;
    last_system_info_ns_ = now_ns;
  }
  std::unique_ptr<TransportFeedback> packet =
      TransportFeedback::ParseFromBuffer(static_cast<const uint8_t*>(data),
                                         static_cast<size_t>(octets->size()));
  if (!packet)
    return;
  sender->SendTransportFeedback(std::move(packet), with_system_info);
}

void NBRNetRtcpSendNode::HandleAckRequest(const NBRMessage& message) {
  const NBRMessageFieldMap& fields = message.fields();
  const std::optional<uint32_t> ssrc = fields.get_uint32(1006);
  if (!ssrc) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "receive ACK require with no ssrc";
    return;
  }
  const std::optional<uint32_t> sub_type = fields.get_uint32(1011);
  if (!sub_type) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "receive ACK require with no sub type";
    return;
  }
  const std::optional<uint32_t> report_id = fields.get_uint32(1007);
  if (!report_id) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR) << "receive ACK require with no report id";
    return;
  }
  const std::optional<uint32_t> pipeline_id = fields.get_uint32(3);
  if (!pipeline_id) {
    RTC_LOG_M(LM_NETWORK, LS_ERROR)
        << "receive ACK require with no pipeline id";
    return;
  }
  const App ack = MakeAckReport(*ssrc, static_cast<uint8_t>(*report_id & 0xFF),
                                static_cast<uint8_t>(*sub_type));
  std::vector<std::vector<uint8_t>> fragments;
  nbr_net_rtcp_send_node::AckSink sink{&fragments};
  ack.Build(kRtcpMaxDatagramSize, &sink,
            &nbr_net_rtcp_send_node::CollectAckFragment);
  for (const std::vector<uint8_t>& fragment : fragments)
    SendRtcpPacket(*pipeline_id, fragment, false);
}

int32_t NBRNetRtcpSendNode::on_state_change(int32_t from, int32_t to) {
  if (from == kNull && to == kReady) {
    for (int32_t type : nbr_net_rtcp_send_node::kSubscribedTypes) {
      const int32_t result = subscribe(NBRMessageFilter(type));
      if (result != 0) {
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "handler(" << name()
            << ") message_filter subscribe error, msg_type: " << type
            << ", ret: " << result;
      }
    }
  }
  playing_.store(to == kPlaying, std::memory_order_release);
  return 0;
}

NBROutputPort* NBRNetRtcpSendNode::create_output_port(
    const NBRPortParams& params) {
  rtcp_port_ = NBRNode::create_output_port(params);
  return rtcp_port_;
}

void NBRNetRtcpSendNode::remove_output_port(NBROutputPort* /*port*/) {
  if (rtcp_port_ == nullptr)
    return;
  NBRNode::remove_output_port(rtcp_port_);
  rtcp_port_ = nullptr;
}

std::unique_ptr<NBRNode> NBRNetRtcpSendNodeFactory::create(void* argument) {
  RtcpSendNodeParams params;
  if (const auto* own = NBRSettingsAs<RtcpSendNodeParams>(argument)) {
    params = *own;
  } else if (const auto* settings =
                 NBRSettingsAs<NBRRtcpSendNodeSettings>(argument)) {
    params.task_queue = settings->task_queue;
  }
  return std::make_unique<NBRNetRtcpSendNode>(this, params);
}

}  // namespace nbr
