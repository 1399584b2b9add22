#include "sdk/objc/vexo_audio_engine_streams.h"

#include <atomic>
#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_audio_engine_reports.h"

namespace vexo {
namespace objc_audio {
namespace {

std::atomic<int64_t>& LiveStreamObjects() {
  static std::atomic<int64_t> count{0};
  return count;
}

NSString* StreamNameString(const std::string& name) {
  return [[[NSString alloc] initWithCString:name.c_str()
                                   encoding:[NSString defaultCStringEncoding]]
      autorelease];
}

const char* EngineText(NSString* text) {
  const char* utf8 = [text UTF8String];
  return utf8 ? utf8 : "";
}

// The objects a sink adapter shows its delegate: one format and one buffer
// over it, reused for every call; the stream object held strongly and the
// delegate weakly.
class SinkObjects {
 public:
  SinkObjects(id stream, id delegate) : stream_([stream retain]) {
    format_ = [[VexoAudioStreamFormat alloc] init];
    buffer_ = [VexoAudioStreamBuffer alloc];
    [buffer_ initWithComponents:nullptr format:format_];
    delegate_.Init(delegate);
  }
  ~SinkObjects() {
    delegate_.Destroy();
    [buffer_ release];
    [format_ release];
    [stream_ release];
  }
  SinkObjects(const SinkObjects&) = delete;
  SinkObjects& operator=(const SinkObjects&) = delete;

  // The delegate (autoreleased into the caller's scope) when it answers
  // `selector`, else nil.
  id Delegate(SEL selector) {
    id delegate = [delegate_.LoadRetained() autorelease];
    return [delegate respondsToSelector:selector] ? delegate : nil;
  }
  // After a pull: what the delegate set, read back through the getters.
  void ReadBack(BlockValues* block) {
    block->length = [buffer_ getLength];
    block->timestamp = [buffer_ getTimeStamp];
    VexoAudioStreamFormat* format = [buffer_ streamFormat];
    block->format.sample_rate = [format getSampleRate];
    block->format.channel_num = [format getChannelNum];
    block->format.codec_type = static_cast<int64_t>([format getCodecType]);
    block->format.bitrate_bps = [format bitrateBps];
  }

  id stream_;
  VexoAudioStreamFormat* format_;
  VexoAudioStreamBuffer* buffer_;
  ObjcWeakSlot<id> delegate_;
};

class InputSinkTargetObjc final : public InputSinkTarget {
 public:
  InputSinkTargetObjc(id stream, id delegate) : objects_(stream, delegate) {}
  int32_t Push(const BlockValues& block) override {
    ObjcBridgeScope scope;
    id<VexoAudioInputSinkDelegate> delegate =
        objects_.Delegate(@selector(onPushAudioBufferFromStream:Buffer:));
    if (!delegate)
      return 0;
    StoreBlockValues(block, objects_.buffer_, objects_.format_);
    return [delegate onPushAudioBufferFromStream:objects_.stream_
                                          Buffer:objects_.buffer_];
  }

 private:
  SinkObjects objects_;
};

class OutputSinkTargetObjc final : public PullSinkTarget {
 public:
  OutputSinkTargetObjc(id stream, id delegate) : objects_(stream, delegate) {}
  bool Pull(BlockValues* block, int32_t* result) override {
    ObjcBridgeScope scope;
    id<VexoAudioOutputSinkDelegate> delegate =
        objects_.Delegate(@selector(onPullAudioBufferFromStream:Buffer:));
    if (!delegate)
      return false;
    [objects_.buffer_ setData:block->data];
    *result = [delegate onPullAudioBufferFromStream:objects_.stream_
                                             Buffer:objects_.buffer_];
    objects_.ReadBack(block);
    return true;
  }

 private:
  SinkObjects objects_;
};

class AuxSinkTargetObjc final : public AuxSinkTarget {
 public:
  AuxSinkTargetObjc(id stream, id delegate) : objects_(stream, delegate) {}
  bool Pull(BlockValues* block, int32_t* result) override {
    ObjcBridgeScope scope;
    id<VexoAudioAuxSinkDelegate> delegate =
        objects_.Delegate(@selector(onPullAudioBuffer:Buffer:));
    if (!delegate)
      return false;
    [objects_.buffer_ setData:block->data];
    *result = [delegate onPullAudioBuffer:objects_.stream_
                                   Buffer:objects_.buffer_];
    objects_.ReadBack(block);
    return true;
  }
  void MixingBegin() override {
    ObjcBridgeScope scope;
    id<VexoAudioAuxSinkDelegate> delegate =
        objects_.Delegate(@selector(onAuxMixingBegin:));
    [delegate onAuxMixingBegin:objects_.stream_];
  }
  void MixingEnd() override {
    ObjcBridgeScope scope;
    id<VexoAudioAuxSinkDelegate> delegate =
        objects_.Delegate(@selector(onAuxMixingEnd:));
    [delegate onAuxMixingEnd:objects_.stream_];
  }

 private:
  SinkObjects objects_;
};

// The current adapter becomes an earlier one; `next` the current one.
template <typename Adapter>
void KeepEarlierSink(Adapter** current,
                     std::vector<Adapter*>* earlier,
                     Adapter* next) {
  if (*current)
    earlier->push_back(*current);
  *current = next;
}

template <typename Adapter>
void FreeSinks(Adapter** current,
               std::vector<Adapter*>* earlier,
               void (*free_adapter)(Adapter*)) {
  for (Adapter* adapter : *earlier)
    free_adapter(adapter);
  earlier->clear();
  if (*current)
    free_adapter(*current);
  *current = nullptr;
}

NSNumber* IntNumber(int32_t value) {
  return [[[NSNumber alloc] initWithInt:value] autorelease];
}

}  // namespace

int64_t LiveStreamObjectCountForTesting() {
  return LiveStreamObjects().load();
}

std::unique_ptr<InputSinkTarget> MakeInputSinkTarget(id stream, id delegate) {
  return std::make_unique<InputSinkTargetObjc>(stream, delegate);
}

std::unique_ptr<PullSinkTarget> MakeOutputSinkTarget(id stream, id delegate) {
  return std::make_unique<OutputSinkTargetObjc>(stream, delegate);
}

std::unique_ptr<AuxSinkTarget> MakeAuxSinkTarget(id stream, id delegate) {
  return std::make_unique<AuxSinkTargetObjc>(stream, delegate);
}

}  // namespace objc_audio
}  // namespace vexo

using vexo::objc_audio::AcquireEngine;
using vexo::objc_audio::BlockValuesOf;
using vexo::objc_audio::FormatValuesOf;
using vexo::objc_audio::MakeStreamFormatRecord;
using vexo::objc_audio::ReleaseEngine;
using vexo::objc_audio::StreamKind;
namespace audio_streams = vexo::objc_audio;

// What releaseStream does, without holding the object (dealloc uses it).
@interface VexoAudioInputStream ()
- (void)releaseStreamNow;
@end
@interface VexoAudioOutputStream ()
- (void)releaseStreamNow;
@end
@interface VexoAudioAuxStream ()
- (void)releaseStreamNow;
@end

@implementation VexoAudioInputStream
- (instancetype)initWithName:(NSString*)name {
  self = [super init];
  if (self) {
    audio_streams::LiveStreamObjects().fetch_add(1);
    _delegate = new vexo::ObjcWeakSlot<id>();
    earlierSinks_ =
        new std::vector<vexo::objc_audio::VexoAudioInputSinkApple*>();
    cppEngineInstance_ = AcquireEngine();
    cppStreamInstance_ = audio_streams::CreateInputStream(
        cppEngineInstance_, audio_streams::EngineText(name));
    streamSink_ = nullptr;
  }
  return self;
}
- (void)dealloc {
  [self releaseStreamNow];
  delete earlierSinks_;
  delete _delegate;
  audio_streams::LiveStreamObjects().fetch_sub(1);
  [super dealloc];
}
- (void)releaseStream {
  // Freeing the adapters may drop the last other reference to self.
  [self retain];
  [self releaseStreamNow];
  [self release];
}
- (void)releaseStreamNow {
  if (cppStreamInstance_) {
    audio_streams::DestroyInputStream(cppEngineInstance_, cppStreamInstance_);
    cppStreamInstance_ = nullptr;
  }
  audio_streams::FreeSinks(&streamSink_, earlierSinks_,
                           &audio_streams::DeleteInputSinkAdapter);
  if (cppEngineInstance_) {
    ReleaseEngine();
    cppEngineInstance_ = nullptr;
  }
}
- (id<VexoAudioInputSinkDelegate>)delegate {
  return [_delegate->LoadRetained() autorelease];
}
- (void)setDelegate:(id<VexoAudioInputSinkDelegate>)delegate {
  _delegate->Store(delegate);
}
- (NSString*)getName {
  if (!cppStreamInstance_)
    return nil;
  return audio_streams::StreamNameString(
      audio_streams::StreamName(cppStreamInstance_));
}
- (unsigned int)getId {
  return cppEngineInstance_ ? audio_streams::StreamId(cppStreamInstance_) : 0;
}
- (int)startStream {
  return cppStreamInstance_ ? audio_streams::StartStream(cppStreamInstance_)
                            : -1;
}
- (int)stopStream {
  return cppStreamInstance_ ? audio_streams::StopStream(cppStreamInstance_)
                            : -1;
}
- (void)setGain:(NSInteger)gain {
  if (cppStreamInstance_)
    audio_streams::SetGain(cppStreamInstance_, static_cast<int32_t>(gain));
}
- (int)setStreamFormat:(VexoAudioStreamFormat*)format {
  if (!cppStreamInstance_ || !format)
    return -1;
  return audio_streams::SetStreamFormat(
      cppStreamInstance_,
      MakeStreamFormatRecord(FormatValuesOf(format), StreamKind::kInput));
}
- (int)updateStreamFormat:(VexoAudioStreamFormat*)format {
  if (!cppStreamInstance_ || !format)
    return -1;
  return audio_streams::UpdateStreamFormat(
      cppStreamInstance_,
      MakeStreamFormatRecord(FormatValuesOf(format), StreamKind::kInput));
}
- (void)setSinkDelegate:(id<VexoAudioInputSinkDelegate>)delegate {
  [self setDelegate:delegate];
  auto* adapter = audio_streams::NewInputSinkAdapter(
      audio_streams::MakeInputSinkTarget(self, delegate));
  audio_streams::KeepEarlierSink(&streamSink_, earlierSinks_, adapter);
  if (cppStreamInstance_)
    audio_streams::SetSink(cppStreamInstance_, adapter);
}
- (int)setMute:(BOOL)mute {
  return cppStreamInstance_ ? audio_streams::SetMute(cppStreamInstance_, mute)
                            : -1;
}
- (int)setValue:(NSInteger)key Value:(NSNumber*)value {
  if (!cppStreamInstance_)
    return -1;
  if (key != 10001 && key != 10002 && key != 10005 && key != 10006)
    return -2;
  return audio_streams::SetBoolValue(cppStreamInstance_,
                                     static_cast<int32_t>(key),
                                     [value boolValue] ? true : false);
}
- (NSNumber*)getValue:(NSInteger)key {
  if (!cppStreamInstance_ || (key != 10001 && key != 10002))
    return nil;
  bool value = false;
  if (audio_streams::GetBoolValue(cppStreamInstance_, static_cast<int32_t>(key),
                                  &value) != 0)
    return nil;
  return [[[NSNumber alloc] initWithBool:value ? YES : NO] autorelease];
}
- (NSDictionary*)getReportStats {
  if (!cppStreamInstance_)
    return nil;
  const std::map<std::string, std::string> map =
      audio_streams::InputReportToMap(
          audio_streams::ReportStats(cppStreamInstance_));
  return [VexoAudioTypeAdpter statisReport2NSDictionary:map];
}
@end

@implementation VexoAudioOutputStream
- (instancetype)initWithName:(NSString*)name {
  self = [super init];
  if (self) {
    audio_streams::LiveStreamObjects().fetch_add(1);
    _delegate = new vexo::ObjcWeakSlot<id>();
    earlierSinks_ =
        new std::vector<vexo::objc_audio::VexoAudioOutputSinkApple*>();
    cppEngineInstance_ = AcquireEngine();
    cppStreamInstance_ = audio_streams::CreateOutputStream(
        cppEngineInstance_, audio_streams::EngineText(name));
    streamSink_ = nullptr;
  }
  return self;
}
- (void)dealloc {
  [self releaseStreamNow];
  delete earlierSinks_;
  delete _delegate;
  audio_streams::LiveStreamObjects().fetch_sub(1);
  [super dealloc];
}
- (void)releaseStream {
  [self retain];
  [self releaseStreamNow];
  [self release];
}
- (void)releaseStreamNow {
  if (cppStreamInstance_) {
    audio_streams::DestroyOutputStream(cppEngineInstance_, cppStreamInstance_);
    cppStreamInstance_ = nullptr;
  }
  audio_streams::FreeSinks(&streamSink_, earlierSinks_,
                           &audio_streams::DeleteOutputSinkAdapter);
  if (cppEngineInstance_) {
    ReleaseEngine();
    cppEngineInstance_ = nullptr;
  }
}
- (id<VexoAudioOutputSinkDelegate>)delegate {
  return [_delegate->LoadRetained() autorelease];
}
- (void)setDelegate:(id<VexoAudioOutputSinkDelegate>)delegate {
  _delegate->Store(delegate);
}
- (NSString*)getName {
  if (!cppStreamInstance_)
    return nil;
  return audio_streams::StreamNameString(
      audio_streams::StreamName(cppStreamInstance_));
}
- (unsigned int)getId {
  return cppEngineInstance_ ? audio_streams::StreamId(cppStreamInstance_) : 0;
}
- (int)startStream {
  return cppStreamInstance_ ? audio_streams::StartStream(cppStreamInstance_)
                            : -1;
}
- (int)stopStream {
  return cppStreamInstance_ ? audio_streams::StopStream(cppStreamInstance_)
                            : -1;
}
- (void)setGain:(NSInteger)gain {
  if (cppStreamInstance_)
    audio_streams::SetGain(cppStreamInstance_, static_cast<int32_t>(gain));
}
- (void)setGain:(NSInteger)gain fadeInterval:(NSInteger)fadeInterval {
  if (cppStreamInstance_) {
    audio_streams::SetGain(cppStreamInstance_, static_cast<int32_t>(gain),
                           static_cast<int32_t>(fadeInterval));
  }
}
- (int)setStreamFormat:(VexoAudioStreamFormat*)format {
  if (!cppStreamInstance_ || !format)
    return -1;
  return audio_streams::SetStreamFormat(
      cppStreamInstance_,
      MakeStreamFormatRecord(FormatValuesOf(format), StreamKind::kOutput));
}
- (void)setSinkDelegate:(id<VexoAudioOutputSinkDelegate>)delegate {
  [self setDelegate:delegate];
  auto* adapter = audio_streams::NewOutputSinkAdapter(
      audio_streams::MakeOutputSinkTarget(self, delegate));
  audio_streams::KeepEarlierSink(&streamSink_, earlierSinks_, adapter);
  if (cppStreamInstance_)
    audio_streams::SetSink(cppStreamInstance_, adapter);
}
- (int)setMute:(BOOL)mute {
  return cppStreamInstance_ ? audio_streams::SetMute(cppStreamInstance_, mute)
                            : -1;
}
- (int)setValue:(NSInteger)key Value:(NSNumber*)value {
  return -2;
}
- (NSNumber*)getValue:(NSInteger)key {
  return nil;
}
- (NSDictionary*)getReportStats {
  if (!cppStreamInstance_)
    return nil;
  audio_streams::OutputReportRecord record =
      audio_streams::ReportStats(cppStreamInstance_);
  snprintf(record.output_sink_addr, sizeof(record.output_sink_addr), "%p",
           static_cast<void*>(streamSink_));
  return [VexoAudioTypeAdpter
      statisReport2NSDictionary:audio_streams::OutputReportToMap(record)];
}
@end

@implementation VexoAudioAuxStream
- (instancetype)initWithName:(NSString*)name {
  self = [super init];
  if (self) {
    audio_streams::LiveStreamObjects().fetch_add(1);
    _delegate = new vexo::ObjcWeakSlot<id>();
    earlierSinks_ = new std::vector<vexo::objc_audio::VexoAudioAuxSinkApple*>();
    cppEngineInstance_ = AcquireEngine();
    cppStreamInstance_ = audio_streams::CreateAuxStream(
        cppEngineInstance_, audio_streams::EngineText(name));
    streamSink_ = nullptr;
  }
  return self;
}
- (void)dealloc {
  [self releaseStreamNow];
  delete earlierSinks_;
  delete _delegate;
  audio_streams::LiveStreamObjects().fetch_sub(1);
  [super dealloc];
}
- (void)releaseStream {
  [self retain];
  [self releaseStreamNow];
  [self release];
}
- (void)releaseStreamNow {
  if (cppStreamInstance_) {
    audio_streams::DestroyAuxStream(cppEngineInstance_, cppStreamInstance_);
    cppStreamInstance_ = nullptr;
  }
  audio_streams::FreeSinks(&streamSink_, earlierSinks_,
                           &audio_streams::DeleteAuxSinkAdapter);
  if (cppEngineInstance_) {
    ReleaseEngine();
    cppEngineInstance_ = nullptr;
  }
}
- (id<VexoAudioAuxSinkDelegate>)delegate {
  return [_delegate->LoadRetained() autorelease];
}
- (void)setDelegate:(id<VexoAudioAuxSinkDelegate>)delegate {
  _delegate->Store(delegate);
}
- (NSString*)getName {
  if (!cppStreamInstance_)
    return nil;
  return audio_streams::StreamNameString(
      audio_streams::StreamName(cppStreamInstance_));
}
- (unsigned int)getId {
  return cppEngineInstance_ ? audio_streams::StreamId(cppStreamInstance_) : 0;
}
- (int)startStream {
  return cppStreamInstance_ ? audio_streams::StartStream(cppStreamInstance_)
                            : -1;
}
- (int)stopStream {
  return cppStreamInstance_ ? audio_streams::StopStream(cppStreamInstance_)
                            : -1;
}
- (void)setGain:(NSInteger)gain {
  if (cppStreamInstance_)
    audio_streams::SetGain(cppStreamInstance_, static_cast<int32_t>(gain));
}
- (int)setStreamFormat:(VexoAudioStreamFormat*)format {
  if (!cppStreamInstance_ || !format)
    return -1;
  return audio_streams::SetStreamFormat(
      cppStreamInstance_,
      MakeStreamFormatRecord(FormatValuesOf(format), StreamKind::kAux));
}
- (void)setSinkDelegate:(id<VexoAudioAuxSinkDelegate>)delegate {
  [self setDelegate:delegate];
  auto* adapter = audio_streams::NewAuxSinkAdapter(
      audio_streams::MakeAuxSinkTarget(self, delegate));
  audio_streams::KeepEarlierSink(&streamSink_, earlierSinks_, adapter);
  if (cppStreamInstance_)
    audio_streams::SetSink(cppStreamInstance_, adapter);
}
- (int)pauseStream {
  return cppStreamInstance_ ? audio_streams::PauseStream(cppStreamInstance_)
                            : -1;
}
- (int)resumeStream {
  return cppStreamInstance_ ? audio_streams::ResumeStream(cppStreamInstance_)
                            : -1;
}
- (void)setAudioSourceFile:(NSString*)path {
  if (!cppStreamInstance_)
    return;
  // A copy of the text for the call.
  const std::string text = audio_streams::EngineText(path);
  audio_streams::SetSourcePath(cppStreamInstance_, text.c_str());
}
- (void)addInputStreamNameForMix:(NSString*)name {
  if (cppStreamInstance_) {
    audio_streams::AddInputStreamNameForMix(cppStreamInstance_,
                                            audio_streams::EngineText(name));
  }
}
- (void)clearInputStreamNameForMix {
  if (cppStreamInstance_)
    audio_streams::ClearInputStreamNameForMix(cppStreamInstance_);
}
- (int)pushAudioFrame:(VexoAudioStreamBuffer*)buffer {
  if (!cppStreamInstance_)
    return -1;
  const vexo::objc_audio::BlockValues block = BlockValuesOf(buffer);
  if (const char* problem = audio_streams::PushBlockProblem(block)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "pushAudioFrame refused: " << problem;
    return -1;
  }
  return audio_streams::PushAudioFrame(
      cppStreamInstance_, audio_streams::MakePushBufferRecord(block));
}
- (int)setValue:(NSInteger)key Value:(NSNumber*)value {
  if (!cppStreamInstance_)
    return -1;
  if (key < 20000 || key > 20009)
    return -2;
  const int32_t engine_key = static_cast<int32_t>(key);
  if (key == 20001 || key == 20002 || key == 20007) {
    return audio_streams::SetBoolValue(cppStreamInstance_, engine_key,
                                       [value boolValue] ? true : false);
  }
  return audio_streams::SetIntValue(cppStreamInstance_, engine_key,
                                    [value intValue]);
}
- (NSNumber*)getValue:(NSInteger)key {
  if (!cppStreamInstance_ || key < 20000 || key > 20009)
    return nil;
  int32_t value = 0;
  if (audio_streams::GetValue(cppStreamInstance_, static_cast<int32_t>(key),
                              &value) != 0)
    return nil;
  return audio_streams::IntNumber(value);
}
- (NSDictionary*)getReportStats {
  return nil;
}
@end
