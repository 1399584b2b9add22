/*
 * VexoAudioPipelineManager: the engine's pipelines. So far it keeps the
 * states of the shared input and output pipelines and of the per-stream
 * encode and decode pipelines, keyed by stream id; the pipelines themselves
 * join it with the audio nodes. Used on the engine's worker thread.
 */
#ifndef AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_
#define AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_

#include <stdint.h>

#include <map>
#include <vector>

namespace vexo {

// One entry of a codec capability table of the encoder or decoder nodes.
struct VaeCodecCapabilityEntry {
  int32_t codec_id = 0;
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t first_parameter = 0;   // profile number
  int32_t second_parameter = 0;  // mode number
};

// Tables: 0 the encoder's first, 1 the encoder's second, 2 the decoder's.
enum VaeCapabilityTable : int32_t {
  kVaeEncoderTable = 0,
  kVaeEncoderTable2 = 1,
  kVaeDecoderTable = 2
};

enum VaeState : int32_t { kNull = 0, kReady = 1, kPlaying = 2, kPaused = 3 };

// "kNull", "kReady", "kPlaying", "kPaused", or "unknown".
const char* vae_state_name(int32_t state);

class VexoAudioPipelineManager {
 public:
  virtual ~VexoAudioPipelineManager() = default;

  virtual void set_audio_input_state(int32_t state);
  virtual void set_audio_output_state(int32_t state);
  // Adds the encode (input stream) or decode (output stream) pipeline of a
  // stream id in kNull; a second add of an id is refused with -1.
  virtual int32_t add_audio_encode_stream(int32_t stream_id);
  virtual int32_t remove_audio_encode_stream(int32_t stream_id);
  virtual int32_t add_audio_decode_stream(int32_t stream_id);
  virtual int32_t remove_audio_decode_stream(int32_t stream_id);
  // -1 when the stream has no pipeline.
  virtual int32_t set_input_stream_state(int32_t state, int32_t stream_id);
  virtual int32_t set_output_stream_state(int32_t state, int32_t stream_id);

  // The capability table of the "audio_encode" (tables 0 and 1) or
  // "audio_decode" (table 2) node kind; empty until the codec nodes give
  // theirs.
  virtual std::vector<VaeCodecCapabilityEntry> codec_capabilities(
      int32_t table) const;
  void set_codec_capabilities(int32_t table,
                              std::vector<VaeCodecCapabilityEntry> entries);

  int32_t audio_input_state() const { return input_state_; }
  int32_t audio_output_state() const { return output_state_; }
  const std::map<int32_t, int32_t>& encode_streams() const { return encode_; }
  const std::map<int32_t, int32_t>& decode_streams() const { return decode_; }

 private:
  int32_t input_state_ = kNull;
  int32_t output_state_ = kNull;
  std::map<int32_t, int32_t> encode_;
  std::map<int32_t, int32_t> decode_;
  std::map<int32_t, std::vector<VaeCodecCapabilityEntry>> capabilities_;
};

}  // namespace vexo

#endif  // AUDIO_ENGINE_VAE_PIPELINE_MANAGER_H_
