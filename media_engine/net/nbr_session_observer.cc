#include "media_engine/net/nbr_session_observer.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

constexpr int64_t kSessionEntryRateWindowMs = 2000;
// An SSRC whose entries saw nothing for this long is forgotten.
constexpr int64_t kSessionEntryExpiryMs = 10001;

std::unique_ptr<rtc::RateStatistics> MakeSessionRate(int64_t window_ms) {
  return std::make_unique<rtc::RateStatistics>(window_ms, false,
                                               rtc::RateStatistics::kBpsScale);
}

}  // namespace

NBRSessionObserver::NBRSessionObserver(int32_t pipeline_id,
                                       uint8_t content_flag,
                                       int32_t media_type)
    : media_rate_(MakeSessionRate(300)),
      pipeline_id_(pipeline_id),
      content_flag_(content_flag),
      media_type_(media_type) {}

NBRSessionObserver::~NBRSessionObserver() = default;

void NBRSessionObserver::OnPacketSent(uint32_t ssrc,
                                      int32_t packet_type,
                                      int32_t octets,
                                      uint8_t counted,
                                      int64_t now_ms) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (now_ms - it->second.last_update_ms >= kSessionEntryExpiryMs)
      it = entries_.erase(it);
    else
      ++it;
  }
  Entry& entry = entries_[Key(ssrc, counted, packet_type)];
  if (!entry.rate)
    entry.rate = MakeSessionRate(kSessionEntryRateWindowMs);
  if (packet_type == kSessionPacketMedia && counted != 0)
    media_rate_->Update(octets, now_ms);
  entry.last_update_ms = now_ms;
  entry.rate->Update(octets, now_ms);
  last_update_ms_ = now_ms;
}

void NBRSessionObserver::SetState(bool state_flag,
                                  uint32_t target_a,
                                  uint32_t target_b,
                                  int32_t value_a,
                                  int32_t value_c,
                                  int32_t value_b,
                                  int64_t now_ms) {
  if (target_b == 0) {
    state_.min_target_bps = 0;
    state_.max_target_bps = 0;
  } else {
    state_.min_target_bps = std::min(target_a, target_b);
    state_.max_target_bps = std::max(target_a, target_b);
  }
  state_.value_a = value_a;
  state_.value_b = value_b;
  state_.value_c = value_c;
  state_.state_flag = state_flag;
  state_.has_state = last_update_ms_ > 0;
  state_.state_recent = state_.has_state && now_ms - last_update_ms_ < 5000;
}

SessionRates NBRSessionObserver::Rates(int64_t now_ms, uint8_t counted) {
  return SumRates(false, 0, now_ms, counted);
}

SessionRates NBRSessionObserver::RatesForSsrc(uint32_t ssrc,
                                              int64_t now_ms,
                                              uint8_t counted) {
  return SumRates(true, ssrc, now_ms, counted);
}

SessionRates NBRSessionObserver::SumRates(bool one_ssrc,
                                          uint32_t ssrc,
                                          int64_t now_ms,
                                          uint8_t counted) {
  SessionRates rates;
  for (auto& [key, entry] : entries_) {
    if (std::get<1>(key) != counted)
      continue;
    if (one_ssrc && std::get<0>(key) != ssrc)
      continue;
    const int32_t rate =
        static_cast<int32_t>(entry.rate->Rate(now_ms).value_or(0));
    switch (std::get<2>(key)) {
      case kSessionPacketProtection:
        rates.protection_bps += rate;
        break;
      case kSessionPacketRetransmission:
        rates.retransmission_bps += rate;
        break;
      case kSessionPacketType3:
        rates.type3_bps += rate;
        break;
      case kSessionPacketMedia:
        rates.media_bps += rate;
        break;
      case kSessionPacketType7:
        rates.type7_bps += rate;
        break;
      case kSessionPacketType8:
        rates.type8_bps += rate;
        break;
      default:
        RTC_LOG_M(LM_NETWORK, LS_WARNING)
            << "Unknown packet type when updating session statistic";
        break;
    }
  }
  return rates;
}

uint32_t NBRSessionObserver::MediaRate(int64_t now_ms) {
  return static_cast<uint32_t>(media_rate_->Rate(now_ms).value_or(0));
}

void NBRSessionObserver::SetMediaWindow(int64_t window_ms) {
  media_window_ms_ = window_ms;
  media_rate_ = MakeSessionRate(window_ms);
}

}  // namespace nbr
