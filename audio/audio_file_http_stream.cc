#include "audio/audio_file_http_stream.h"

#include <algorithm>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "base/rtc/logging.h"

namespace vexo {

AudioFileHttpStream::AudioFileHttpStream() = default;

AudioFileHttpStream::~AudioFileHttpStream() {
  if (io_ != nullptr)
    avio_closep(&io_);
}

int AudioFileHttpStream::InterruptCallback(void* opaque) {
  return static_cast<AudioFileHttpStream*>(opaque)->cancelled_.load() ? 1 : 0;
}

int32_t AudioFileHttpStream::Open(const std::string& url,
                                  const AudioFileHttpSettings& settings) {
  const bool tls = url.rfind("https://", 0) == 0;
  if (!tls && url.rfind("http://", 0) != 0) {
    RTC_LOG(LS_ERROR) << "AudioMix online file: not an http(s) URL";
    return kBadUrl;
  }
  if (io_ != nullptr)
    avio_closep(&io_);
  max_body_ = std::max<int64_t>(0, settings.max_body);
  announced_length_ = -1;
  received_ = 0;
  cut_logged_ = false;
  if (cancelled_.load())
    return kCancelled;

  AVDictionary* options = nullptr;
  // The URL's own protocol and its transports only.
  av_dict_set(&options, "protocol_whitelist",
              tls ? "https,tls,tcp" : "http,tcp", 0);
  av_dict_set(&options, "tls_verify", "1", 0);
  if (!settings.ca_file.empty())
    av_dict_set(&options, "ca_file", settings.ca_file.c_str(), 0);
  const int64_t timeout_us = int64_t{1000} * std::max(1, settings.timeout_ms);
  av_dict_set_int(&options, "rw_timeout", timeout_us, 0);
  av_dict_set_int(&options, "timeout", timeout_us, 0);
  // One plain GET: no range requests, no reconnection, no stream metadata.
  av_dict_set(&options, "seekable", "0", 0);
  av_dict_set(&options, "reconnect", "0", 0);
  av_dict_set(&options, "icy", "0", 0);
  AVIOInterruptCB interrupt{&AudioFileHttpStream::InterruptCallback, this};
  const int result =
      avio_open2(&io_, url.c_str(), AVIO_FLAG_READ, &interrupt, &options);
  av_dict_free(&options);
  if (result < 0) {
    io_ = nullptr;
    if (cancelled_.load())
      return kCancelled;
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(result, text, sizeof(text));
    RTC_LOG(LS_ERROR) << "AudioMix online file open failed: " << text;
    return kOpenFailed;
  }
  if (tls) {
    // A redirect may have moved the request; content from plain http is
    // not taken for an https URL.
    uint8_t* location = nullptr;
    if (av_opt_get(io_, "location", AV_OPT_SEARCH_CHILDREN, &location) >= 0 &&
        location != nullptr) {
      const bool plain =
          std::string(reinterpret_cast<char*>(location)).rfind("https://", 0) !=
          0;
      av_free(location);
      if (plain) {
        RTC_LOG(LS_ERROR) << "AudioMix online file: redirected away from https";
        avio_closep(&io_);
        return kOpenFailed;
      }
    }
  }
  const int64_t size = avio_size(io_);
  announced_length_ = size >= 0 ? size : -1;
  if (announced_length_ > max_body_) {
    RTC_LOG(LS_ERROR) << "AudioMix online file of " << announced_length_
                      << " octets is above the cap of " << max_body_;
    avio_closep(&io_);
    return kTooLarge;
  }
  return 0;
}

int32_t AudioFileHttpStream::Read(uint8_t* data, int32_t size) {
  if (cancelled_.load())
    return kCancelled;
  if (io_ == nullptr || size <= 0)
    return kEnd;
  const int64_t room = max_body_ - received_;
  if (room <= 0) {
    if (!cut_logged_) {
      cut_logged_ = true;
      RTC_LOG(LS_WARNING) << "AudioMix online file cut at the cap of "
                          << max_body_ << " octets";
    }
    return kEnd;
  }
  const int want = static_cast<int>(std::min<int64_t>(size, room));
  const int got = avio_read_partial(io_, data, want);
  if (got > 0) {
    received_ += got;
    return got;
  }
  if (cancelled_.load())
    return kCancelled;
  if (got == 0 || got == AVERROR_EOF) {
    if (announced_length_ >= 0 && received_ < announced_length_) {
      RTC_LOG(LS_WARNING) << "AudioMix online file ended at " << received_
                          << " of " << announced_length_ << " octets";
      return kTransferFailed;
    }
    return kEnd;
  }
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(got, text, sizeof(text));
  RTC_LOG(LS_WARNING) << "AudioMix online file transfer failed after "
                      << received_ << " octets: " << text;
  return kTransferFailed;
}

}  // namespace vexo
