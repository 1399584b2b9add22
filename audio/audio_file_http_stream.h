/*
 * AudioFileHttpStream: one streaming GET of an "http://" or "https://" URL,
 * read through FFmpeg's http and https protocols by the thread that calls
 * Open and Read; Cancel may come from any thread and ends a blocked call.
 *
 * Safe form: https verifies the server's certificate chain (the system trust
 * store, or the CA file of the settings) and the certificate's name against
 * the URL's host; only the URL's own protocol and its transports are
 * allowed, so a redirect never leaves https for http (nor any URL for
 * another protocol); a body announced larger than the cap fails the open,
 * and one growing past it is cut there (logged).
 */
#ifndef AUDIO_AUDIO_FILE_HTTP_STREAM_H_
#define AUDIO_AUDIO_FILE_HTTP_STREAM_H_

#include <stdint.h>

#include <atomic>
#include <string>

struct AVIOContext;

namespace vexo {

struct AudioFileHttpSettings {
  // A PEM file of the CAs that https trusts; empty: the system store.
  std::string ca_file;
  // The most octets of a body that are read.
  int64_t max_body = int64_t{128} << 20;
  // The longest wait for a connection or for further octets.
  int32_t timeout_ms = 4000;
};

class AudioFileHttpStream {
 public:
  // Results of Open and Read beside octet counts.
  enum : int32_t {
    kEnd = 0,             // Read: the body ended
    kBadUrl = -1,         // not an http or https URL
    kOpenFailed = -2,     // connection, certificate, host or status failed
    kTooLarge = -3,       // the announced length is above the cap
    kCancelled = -4,      // Cancel was called
    kTransferFailed = -5  // Read: the transfer broke off
  };

  AudioFileHttpStream();
  ~AudioFileHttpStream();
  AudioFileHttpStream(const AudioFileHttpStream&) = delete;
  AudioFileHttpStream& operator=(const AudioFileHttpStream&) = delete;

  // Sends the request and reads the response head: 0 for a 2xx answer, or
  // a negative result above (logged).
  int32_t Open(const std::string& url, const AudioFileHttpSettings& settings);
  // Up to `size` octets of the body: their count, kEnd at its end (or at the
  // cap, logged), or kCancelled / kTransferFailed.
  int32_t Read(uint8_t* data, int32_t size);
  // Ends the transfer: a blocked or later Open or Read returns kCancelled.
  void Cancel() { cancelled_.store(true); }
  // Clears a cancel before a new Open (no transfer may run).
  void Rearm() { cancelled_.store(false); }
  bool cancelled() const { return cancelled_.load(); }
  // The announced body length, -1 when not announced.
  int64_t announced_length() const { return announced_length_; }
  int64_t received() const { return received_; }

 private:
  static int InterruptCallback(void* opaque);

  AVIOContext* io_ = nullptr;
  std::atomic<bool> cancelled_{false};
  int64_t max_body_ = 0;
  int64_t announced_length_ = -1;
  int64_t received_ = 0;
  bool cut_logged_ = false;
};

}  // namespace vexo

#endif  // AUDIO_AUDIO_FILE_HTTP_STREAM_H_
