#include "media_engine/ext_stream/nbr_video_ext_stream_sink_node.h"

#include <chrono>
#include <mutex>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/platform_thread.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_recv_subpipeline.h"
#include "media_engine/ext_stream/nbr_video_ext_stream_push_sink_node.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

NBRVideoExtStreamSinkNode::NBRVideoExtStreamSinkNode(
    NBRNodeFactory* factory,
    const NBRVideoExtStreamSinkNodeConfig& config,
    NBRGlobalContext* global_context,
    NbrClock* clock)
    : NBRNode(factory),
      clock_(clock != nullptr ? clock : &steady_clock_),
      adaptor_(config.adaptor),
      pipeline_id_(config.pipeline_id),
      global_context_(global_context) {
  if (adaptor_ == nullptr) {
    RTC_LOG_M(LM_ENGINE, LS_ERROR) << "encoded sink apaptor is null!";
    return;
  }
  adaptor_->requester = this;
  if (adaptor_->holder)
    adaptor_->holder->set_requester(this);
}

NBRVideoExtStreamSinkNode::~NBRVideoExtStreamSinkNode() {
  if (state() != kNull)
    set_state(kNull);
  stop_thread();
  if (adaptor_ != nullptr) {
    if (adaptor_->holder)
      adaptor_->holder->set_requester(nullptr);
    if (adaptor_->requester == this)
      adaptor_->requester = nullptr;
  }
}

void NBRVideoExtStreamSinkNode::stop_thread() {
  stop_.store(true);
  if (thread_.joinable())
    thread_.join();
}

int32_t NBRVideoExtStreamSinkNode::on_state_change(int32_t from, int32_t to) {
  node_state_.store(to);
  if (from == kNull && to == kReady) {
    if (global_context_ == nullptr && pipeline() != nullptr)
      global_context_ = pipeline()->context();
    if (global_context_ != nullptr) {
      statistics_ = global_context_->find_video_receive_track_statistics_group(
          static_cast<int32_t>(pipeline_id_));
    }
    if (global_context_ != nullptr) {
      network_context_ = global_context_->find_network_context(pipeline_id_);
      network_statistics_ =
          global_context_->find_network_statistics(pipeline_id_);
    }
    if (statistics_ != nullptr) {
      std::lock_guard<std::mutex> lock(statistics_->decode.text_mutex);
      statistics_->decoder_name = "direct_fake_decoder";
    }
    stop_thread();
    stop_.store(false);
    thread_ = std::thread([this] {
      rtc::SetCurrentThreadName("fake_video_decode_thread");
      run();
    });
  } else if (to == kNull) {
    stop_thread();
    if (adaptor_ != nullptr && adaptor_->holder)
      adaptor_->holder->set_requester(nullptr);
  }
  return 0;
}

void NBRVideoExtStreamSinkNode::run() {
  while (!stop_.load()) {
    NBRInputPort* input = first_input_port();
    if (adaptor_ == nullptr || !adaptor_->holder ||
        node_state_.load() != kPlaying || input == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    NBRPullRequest request;
    request.key_frame_requested = key_frame_requested_.load();
    std::unique_ptr<NBRBuffer> unit;
    input->pull(unit, request);
    if (!unit) {
      // The jitter buffer had nothing; it does not block, so do not spin.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const bool key_frame = unit->kind() == kEncodedVideo &&
                           unit->encoded_video_info()->picture_type == 1;
    if (key_frame)
      key_frame_requested_.store(false);
    if (statistics_ != nullptr) {
      statistics_->frame_rate_decoder_input.Update(1);
      statistics_->frame_rate_decoded.Update(1);
      ++statistics_->counters[0];
      ++statistics_->counters[1];
      if (key_frame && unit->kind() == kEncodedVideo) {
        ++statistics_->counters[2];
        statistics_->size_a = unit->encoded_video_info()->width;
        statistics_->size_b = unit->encoded_video_info()->height;
      }
    }
    if (network_statistics_ != nullptr && network_context_ != nullptr &&
        unit->kind() == kEncodedVideo) {
      const int64_t capture_ms =
          network_context_->Estimate(unit->encoded_video_info()->rtp_timestamp);
      const int64_t delay_ms = NtpNowNs() / 1000000 - capture_ms;
      if (capture_ms > 0 && delay_ms > 0)
        network_statistics_->AddEndToEndDelay(delay_ms);
    }
    std::unique_ptr<NBRBuffer> copy = NbrPrivateCopy(*unit);
    if (copy)
      adaptor_->holder->deliver(std::move(copy));
  }
}

void NBRVideoExtStreamSinkNode::request_key_frame() {
  if (node_state_.load() != kPlaying)
    return;
  if (NbrSendKeyFrameRequest(this, pipeline_id_, clock_->NowNs() / 1000000,
                             &last_request_ms_, &has_requested_)) {
    key_frame_requested_.store(true);
    if (statistics_ != nullptr)
      ++statistics_->counters[3];
  }
}

}  // namespace nbr
