// The recording muxer that writes the payload of every audio unit, unchanged
// and back to back, into one file (the ".aac" recordings: the units are ADTS
// frames). Video units and the parameter-set header are ignored.
#ifndef ENGINE_MEDIA_MANAGER_RAW_FILE_MUXER_H_
#define ENGINE_MEDIA_MANAGER_RAW_FILE_MUXER_H_

#include <cstdint>
#include <cstdio>

#include "engine/media_manager/rtc_base_muxer.h"

namespace vexo {

class RawFileMuxer : public RtcBaseMuxer {
 public:
  RawFileMuxer(const EngineContextRef& engine,
               int32_t stream_index,
               Clock clock = Clock());
  ~RawFileMuxer() override;

  // Stops a started muxer first; a file opened by an earlier Init and never
  // started is closed. Opens the path for binary writing: -1 when it cannot
  // be opened (the muxer is then not initialised), else 0.
  int32_t Init(const RecordingConfig& config) override;
  // 0 when started or starting; -1 when not initialised.
  int32_t Start() override;
  // When started: stops the timer, flushes and closes the file, then
  // publishes the stop record. Always 0; a stopped muxer needs Init again.
  int32_t Stop() override;
  void SetExtraData(const uint8_t* data, size_t size) override;
  void WriteVideo(const vexortc::IEncodedVideoFrame& unit) override;
  // The audio slot: Write.
  void WriteAudio(const vexortc::IEncodedAudioFrame& unit) override;
  // Appends the octets when initialised and started; otherwise drops them.
  void Write(const uint8_t* data, size_t size);

  bool initialised() const { return initialised_; }

 private:
  void CloseFile(bool report);

  bool initialised_ = false;
  std::FILE* file_ = nullptr;
};

}  // namespace vexo

#endif  // ENGINE_MEDIA_MANAGER_RAW_FILE_MUXER_H_
