// The audio engine as the Objective-C audio engine classes reach it
// (sdk/objc/vexo_audio_engine*.mm). The engine's C++ stream classes carry
// the names of the Objective-C classes (VexoAudioInputStream,
// VexoAudioStreamFormat, ...), and both kinds of name live in one scope in
// Objective-C++, so the Objective-C files never include an engine header:
// they reach the engine through this plain C++ face, which speaks in
// handles, plain records and target interfaces only. The implementation
// (vexo_audio_engine_port.cc, plain C++) is the one place that sees both.
//
// Adapters: the engine calls objects of its own interfaces; the adapters
// here (VexoAudioEventHandlerApple, VexoAudioFilterApple and the three sink
// adapters) implement them and forward each call, as plain records, to a
// target the Objective-C side implements and the adapter owns. An adapter
// is made and freed by its owner (the facade object); the engine never
// frees one. Every adapter alive is counted (LiveAdapterCountForTesting).
//
// Threads: every function runs on the caller's thread; the engine's stream
// creation and destruction and the filter registrations wait for its worker
// thread. Targets are called on the engine's threads: event targets on
// "VaeCBThread" (under the engine's handler lock), filters and sinks on the
// audio threads.
#ifndef SDK_OBJC_VEXO_AUDIO_ENGINE_PORT_H_
#define SDK_OBJC_VEXO_AUDIO_ENGINE_PORT_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "audio/device/vexo_audio_device_info.h"

namespace vexo {
namespace objc_audio {

enum class StreamKind : int32_t { kInput = 0, kOutput = 1, kAux = 2 };

// Engine filter positions the audio engine object uses.
constexpr int32_t kFilterFrontInput = 1;
constexpr int32_t kFilterInput = 2;
constexpr int32_t kFilterOutput = 3;

// The properties of a VexoAudioStreamFormat object.
struct FormatValues {
  int32_t sample_rate = 0;
  int32_t channel_num = 0;
  int32_t bitrate_bps = 0;
  int32_t frame_size_ms = 0;
  int64_t codec_type = 0;
};

// The properties of a VexoAudioStreamBuffer object with its format's.
struct BlockValues {
  char* data = nullptr;
  int32_t length = 0;
  uint32_t timestamp = 0;
  FormatValues format;
};

// The engine's stream format record, field by field (its defaults: frame
// length 20, sixth field 5, seventh -1).
struct StreamFormatRecord {
  int32_t sample_rate = 0;
  int32_t channels = 0;
  int32_t bitrate = 0;
  int32_t fourth = 0;
  int32_t frame_length = 20;
  int32_t sixth = 5;
  int32_t seventh = -1;
  int32_t codec = 0;
  bool flag = false;
};

// A format object as the stream format record of a stream of `kind`: the
// frame length is the object's for an input stream when above 0 and a
// multiple of 10, else 20 (always 20 for output and aux streams); a codec
// outside 10000..10004 becomes 0.
StreamFormatRecord MakeStreamFormatRecord(const FormatValues& values,
                                          StreamKind kind);

// A pushed block as the engine's audio buffer record takes it: data, length,
// timestamp, and sample rate, channels and codec (unchanged) of its format;
// every other field at its default.
struct PushBufferRecord {
  char* data = nullptr;
  int32_t length = 0;
  uint32_t timestamp = 0;
  StreamFormatRecord format;
};
PushBufferRecord MakePushBufferRecord(const BlockValues& block);

// Why a pushed block cannot go to the engine (no data, a length of 0 or
// less, or shorter than one sample of each of its channels), or null when
// it can.
const char* PushBlockProblem(const BlockValues& block);

// The audio mode strategy record: mic on and mic off (1 or 0) for the
// built-in device, wired headsets and Bluetooth headsets.
struct ModeOption {
  int32_t mic_on = 0;
  int32_t mic_off = 0;
};
struct ModeStrategyRecord {
  ModeOption build_in{1, 0};
  ModeOption wired_headset{0, 0};
  ModeOption bt_headset{0, 0};
};

// The input stream's report record (texts up to 127 characters).
struct InputReportRecord {
  char stream_name[128] = {0};
  uint32_t stream_id = 0;
  char stream_addr[128] = {0};
  int32_t stream_state = 0;
  bool impact_device = false;
  char input_sink_addr[128] = {0};
  double input_sink_rtf = 0;
  double input_sink_frame_rate = 0;
  uint32_t mix_source = 0;
  uint32_t mix_out_sample_rate = 0;
  uint32_t mix_out_channels = 0;
  int32_t mix_out_level = 0;
  bool enc_input_mute = false;
  int32_t enc_input_gain = 0;
  double enc_input_audio_level_full_range = 0;
  double enc_input_audio_level = 0;
  double enc_input_duration = 0;
  double enc_input_energy = 0;
  uint32_t enc_input_sample_rate = 0;
  uint32_t enc_input_channel_num = 0;
  char enc_codec_type[128] = {0};
  uint32_t enc_sample_rate = 0;
  uint32_t enc_channel_num = 0;
  uint32_t enc_frame_length = 0;
  uint32_t enc_target_bitrate = 0;
  uint32_t enc_dtx_count = 0;
  uint32_t enc_bitrate = 0;
  uint32_t enc_fec_offset = 0;
  double enc_rtf = 0;
  double enc_inband_fec_rate = 0;
  int32_t enc_inband_fec_lossrate = 0;
};

// The output stream's report record.
struct OutputReportRecord {
  char stream_name[128] = {0};
  uint32_t stream_id = 0;
  char stream_addr[128] = {0};
  int32_t stream_state = 0;
  char output_sink_addr[128] = {0};
  double output_sink_rtf = 0;
  double output_sink_frame_rate = 0;
  uint32_t dec_muted = 0;
  bool dec_output_mute = false;
  double dec_output_gain = 0;
  double recv_audio_level_full_range = 0;
  double recv_audio_level = 0;
  double recv_audio_total_energy = 0;
  double recv_audio_total_duration = 0;
  int32_t recv_smooth_audio_level = 0;
  char dec_codec_type[128] = {0};
  uint32_t dec_sample_rate = 0;
  uint32_t dec_channels = 0;
  uint32_t dec_frame_length = 0;
  double dec_duration = 0;
  uint32_t dec_samples_out = 0;
  float current_packet_loss_rate = 0;
  float accelerate_rate = 0;
  float preemptive_expand_rate = 0;
  float expand_rate = 0;
  float speech_expand_rate = 0;
  int64_t lated_packet_samples = 0;
  int32_t decoding_normal_count = 0;
  int32_t decoding_plc_count = 0;
  int32_t decoding_cng_count = 0;
  int32_t decoding_plc_cng_count = 0;
  int32_t decoding_inbandfec_count = 0;
  int64_t concealed_samples = 0;
  int64_t concealment_event = 0;
  int64_t accelerate_samples = 0;
  int64_t preemptive_samples = 0;
  uint32_t dec_dtx_count = 0;
  int64_t stall_count_vc = 0;
  int64_t stall_time_ms_vc = 0;
  int64_t active_time_ms_vc = 0;
  int64_t dtx_time_ms_vc = 0;
  int64_t e2e_delay_ms = 0;
  int32_t post_delay = 0;
  double decoding_rtf = 0;
  uint32_t tarsi_dec_1stream_cnt = 0;
  uint32_t tarsi_dec_2stream_cnt = 0;
};

// One text entry per report key, in the map's key order: texts read up to
// 127 characters (terminated or not), unsigned and signed 32-bit fields in
// decimal, flags "0" or "1", doubles and floats as printf "%f", 64-bit
// fields (and "post_delay") in decimal.
std::map<std::string, std::string> InputReportToMap(
    const InputReportRecord& record);
std::map<std::string, std::string> OutputReportToMap(
    const OutputReportRecord& record);

// The device event record as event handlers see it: the four 32-bit
// numbers, the elapse and eleven text pointers in the record's text order
// (system api, call parameters, verbose, location, device id, device name,
// media mode, scenario, event session id, device vid, device pid). The view
// points into the record and is valid while the record lives unchanged.
struct DeviceEventInfoView {
  int32_t device_type = 0;
  int32_t rtc_error = 0;
  int32_t device_stage = 0;
  int32_t system_error_code = 0;
  int64_t elapse = 0;
  const char* texts[11];
};
DeviceEventInfoView MakeDeviceEventInfoView(
    const VexoAudioDeviceEventInfo& info);
// The device stage's name, padded with blanks to 24 characters as the
// stage table writes it ("UNKNOWN                 " for unknown stages).
const char* DeviceStageName(int32_t stage);

// What the audio engine tells an event delegate; texts are valid during the
// call only and never null.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual void OnEvent(int32_t event, int32_t code, const char* message) = 0;
  virtual void OnDeviceStateChanged(const char* device_id,
                                    int32_t device_type,
                                    int32_t device_state,
                                    const char* device_info) = 0;
  virtual void OnDefaultDeviceChanged(int32_t device_type,
                                      const char* device_info) = 0;
  virtual void OnVolumeChanged(int32_t device_type,
                               int32_t volume,
                               bool muted,
                               bool system,
                               const char* message) = 0;
  virtual void OnLogMessage(const char* text) = 0;
};

// An application filter: `block` describes the samples, which the filter
// changes in place; it may write back length, timestamp and format.
class FilterTarget {
 public:
  virtual ~FilterTarget() = default;
  virtual int32_t Process(BlockValues* block) = 0;
};

// The sinks of the streams: an input sink receives each block; a pull sink
// writes at `block->data` and sets length, timestamp and format. Pull gives
// false (and leaves `block` and `result` alone) when no delegate took the
// call, so that nothing is copied back; else the delegate's result.
class InputSinkTarget {
 public:
  virtual ~InputSinkTarget() = default;
  virtual int32_t Push(const BlockValues& block) = 0;
};
class PullSinkTarget {
 public:
  virtual ~PullSinkTarget() = default;
  virtual bool Pull(BlockValues* block, int32_t* result) = 0;
};
class AuxSinkTarget : public PullSinkTarget {
 public:
  virtual void MixingBegin() = 0;
  virtual void MixingEnd() = 0;
};

// The adapters (defined in vexo_audio_engine_port.cc). Each takes its
// target; Target() gives it back.
class VexoAudioEventHandlerApple;
class VexoAudioFilterApple;
class VexoAudioInputSinkApple;
class VexoAudioOutputSinkApple;
class VexoAudioAuxSinkApple;

VexoAudioEventHandlerApple* NewEventHandlerAdapter(
    std::unique_ptr<EventTarget> target);
void DeleteEventHandlerAdapter(VexoAudioEventHandlerApple* adapter);
EventTarget* Target(VexoAudioEventHandlerApple* adapter);

// A filter adapter asking for `sample_rate` and `channels` (-1: any); an
// adapter made inactive passes blocks on untouched until it is activated.
VexoAudioFilterApple* NewFilterAdapter(std::unique_ptr<FilterTarget> target,
                                       int32_t sample_rate,
                                       int32_t channels,
                                       bool active);
void DeleteFilterAdapter(VexoAudioFilterApple* adapter);
FilterTarget* Target(VexoAudioFilterApple* adapter);
// Replacing a registered filter by an inactive one registered after it at
// the same position: `previous` filters each block until it sees its first
// block after this call, which it passes on untouched while activating
// `next` (the later filter of the same block); from then on only `next`
// filters, so each block is filtered by exactly one of them. While blocks
// flow (one in the last 50 ms) the call waits for that block (at most
// 200 ms), so that `previous` can be unregistered without a block passing
// neither; ActivateFilter activates `next` afterwards for when no block
// came.
void HandFilterOver(VexoAudioFilterApple* previous, VexoAudioFilterApple* next);
void ActivateFilter(VexoAudioFilterApple* adapter);

VexoAudioInputSinkApple* NewInputSinkAdapter(
    std::unique_ptr<InputSinkTarget> target);
void DeleteInputSinkAdapter(VexoAudioInputSinkApple* adapter);
VexoAudioOutputSinkApple* NewOutputSinkAdapter(
    std::unique_ptr<PullSinkTarget> target);
void DeleteOutputSinkAdapter(VexoAudioOutputSinkApple* adapter);
VexoAudioAuxSinkApple* NewAuxSinkAdapter(std::unique_ptr<AuxSinkTarget> target);
void DeleteAuxSinkAdapter(VexoAudioAuxSinkApple* adapter);

// Adapters of every kind alive in the process.
int64_t LiveAdapterCountForTesting();

// Calls an adapter as the engine does, with an engine record made from
// `block` and read back into it (a pull offers `capacity` octets at
// `block->data`); for tests and benchmarks. The adapter's result.
int32_t CallAdapterForTesting(VexoAudioInputSinkApple* adapter,
                              const BlockValues& block);
int32_t CallAdapterForTesting(VexoAudioOutputSinkApple* adapter,
                              BlockValues* block,
                              int32_t capacity);
int32_t CallAdapterForTesting(VexoAudioAuxSinkApple* adapter,
                              BlockValues* block,
                              int32_t capacity);
void CallAdapterForTesting(VexoAudioFilterApple* adapter, BlockValues* block);
// The aux adapter's mixing begin (or end) notification.
void CallMixingForTesting(VexoAudioAuxSinkApple* adapter, bool begin);

// The process-wide audio engine and its streams, as opaque handles.
class EngineHandle;
class InputStreamHandle;
class OutputStreamHandle;
class AuxStreamHandle;

// One more reference to the shared engine (made and started on the first);
// never null.
EngineHandle* AcquireEngine();
// Gives one reference back; the engine goes with the last. The count left.
int32_t ReleaseEngine();

// The engine operations; results are the engine's, unchanged. A null
// engine gives -1 (nil values, nothing) without a call.
int32_t SetServerConfigure(EngineHandle* engine, const char* json);
int32_t AddEventHandler(EngineHandle* engine,
                        VexoAudioEventHandlerApple* adapter);
int32_t RemoveEventHandler(EngineHandle* engine,
                           VexoAudioEventHandlerApple* adapter);
// A null adapter reaches the engine, which refuses it ("invalid filter").
void RegisterFilter(EngineHandle* engine,
                    int32_t position,
                    VexoAudioFilterApple* adapter);
void UnregisterFilter(EngineHandle* engine,
                      int32_t position,
                      VexoAudioFilterApple* adapter);
int32_t SetDefaultAudioRoute(EngineHandle* engine, int32_t route);
int32_t AddEnableAudioRouteReference(EngineHandle* engine);
int32_t RemoveEnableAudioRouteReference(EngineHandle* engine);
int32_t SetBoolValue(EngineHandle* engine, int32_t key, bool value);
int32_t SetIntValue(EngineHandle* engine, int32_t key, int32_t value);
// Asks with an int32 value of 0 (key 2) or a boolean false (key 14); 0 with
// the answer in `*value` (a boolean as 0 or 1).
int32_t GetIntValue(EngineHandle* engine, int32_t key, int32_t* value);
int32_t GetBoolValue(EngineHandle* engine, int32_t key, int32_t* value);
int32_t SetAudioModeStrategy(EngineHandle* engine,
                             const ModeStrategyRecord& record);
// The engine offers no external reference input: "not available", -1.
int32_t PushExternalReferenceBuffer(EngineHandle* engine,
                                    const PushBufferRecord& record,
                                    uint32_t priority);
int32_t StopPushExternalReferenceBuffer(EngineHandle* engine,
                                        uint32_t priority);

// Streams: made by name (null is the empty name) on the engine's worker;
// null only when the engine's worker cannot run.
InputStreamHandle* CreateInputStream(EngineHandle* engine, const char* name);
void DestroyInputStream(EngineHandle* engine, InputStreamHandle* stream);
OutputStreamHandle* CreateOutputStream(EngineHandle* engine, const char* name);
void DestroyOutputStream(EngineHandle* engine, OutputStreamHandle* stream);
AuxStreamHandle* CreateAuxStream(EngineHandle* engine, const char* name);
void DestroyAuxStream(EngineHandle* engine, AuxStreamHandle* stream);

std::string StreamName(InputStreamHandle* stream);
std::string StreamName(OutputStreamHandle* stream);
std::string StreamName(AuxStreamHandle* stream);
uint32_t StreamId(InputStreamHandle* stream);
uint32_t StreamId(OutputStreamHandle* stream);
uint32_t StreamId(AuxStreamHandle* stream);
int32_t StartStream(InputStreamHandle* stream);
int32_t StartStream(OutputStreamHandle* stream);
int32_t StartStream(AuxStreamHandle* stream);
int32_t StopStream(InputStreamHandle* stream);
int32_t StopStream(OutputStreamHandle* stream);
int32_t StopStream(AuxStreamHandle* stream);
void SetGain(InputStreamHandle* stream, int32_t gain);
void SetGain(OutputStreamHandle* stream, int32_t gain);
void SetGain(OutputStreamHandle* stream, int32_t gain, int32_t fade_ms);
void SetGain(AuxStreamHandle* stream, int32_t gain);
int32_t SetStreamFormat(InputStreamHandle* stream,
                        const StreamFormatRecord& format);
int32_t SetStreamFormat(OutputStreamHandle* stream,
                        const StreamFormatRecord& format);
int32_t SetStreamFormat(AuxStreamHandle* stream,
                        const StreamFormatRecord& format);
int32_t UpdateStreamFormat(InputStreamHandle* stream,
                           const StreamFormatRecord& format);
int32_t SetMute(InputStreamHandle* stream, bool mute);
int32_t SetMute(OutputStreamHandle* stream, bool mute);
int32_t SetBoolValue(InputStreamHandle* stream, int32_t key, bool value);
// 0 with the stored boolean, -1 when the key holds none.
int32_t GetBoolValue(InputStreamHandle* stream, int32_t key, bool* value);
int32_t SetBoolValue(AuxStreamHandle* stream, int32_t key, bool value);
int32_t SetIntValue(AuxStreamHandle* stream, int32_t key, int32_t value);
// 0 with the value as an integer (a boolean as 0 or 1); else the engine's
// failure.
int32_t GetValue(AuxStreamHandle* stream, int32_t key, int32_t* value);
void SetSink(InputStreamHandle* stream, VexoAudioInputSinkApple* sink);
void SetSink(OutputStreamHandle* stream, VexoAudioOutputSinkApple* sink);
void SetSink(AuxStreamHandle* stream, VexoAudioAuxSinkApple* sink);
InputReportRecord ReportStats(InputStreamHandle* stream);
OutputReportRecord ReportStats(OutputStreamHandle* stream);
int32_t PauseStream(AuxStreamHandle* stream);
int32_t ResumeStream(AuxStreamHandle* stream);
void SetSourcePath(AuxStreamHandle* stream, const char* path);
void AddInputStreamNameForMix(AuxStreamHandle* stream, const char* name);
void ClearInputStreamNameForMix(AuxStreamHandle* stream);
int32_t PushAudioFrame(AuxStreamHandle* stream, const PushBufferRecord& record);

}  // namespace objc_audio
}  // namespace vexo

#endif  // SDK_OBJC_VEXO_AUDIO_ENGINE_PORT_H_
