#include "sdk/objc/vexo_audio_engine.h"

#include <memory>
#include <string>

#include "base/engine/engine_log.h"
#include "sdk/objc/dispatch_queue.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/objc_retained.h"
#include "sdk/objc/objc_weak_slot.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"

namespace vexo {
namespace objc_audio {
namespace {

// Event callbacks running on this thread (VaeCBThread).
thread_local int audio_event_callback_depth = 0;

class EventCallbackMark {
 public:
  EventCallbackMark() { ++audio_event_callback_depth; }
  ~EventCallbackMark() { --audio_event_callback_depth; }
  EventCallbackMark(const EventCallbackMark&) = delete;
  EventCallbackMark& operator=(const EventCallbackMark&) = delete;
};

NSString* EventString(const char* text) {
  return [NSString stringWithCString:text
                            encoding:[NSString defaultCStringEncoding]];
}

// The delegate side of an event adapter: the delegate held weakly, each
// notification sent when the delegate answers it, with the thread marked.
class EventTargetObjc final : public EventTarget {
 public:
  explicit EventTargetObjc(id delegate) { delegate_.Init(delegate); }
  ~EventTargetObjc() override { delegate_.Destroy(); }

  // The delegate retained and autoreleased, nil once it went.
  id Delegate() { return [delegate_.LoadRetained() autorelease]; }
  // Whether the delegate is `object` itself, or equal to it by isEqual:;
  // no autorelease, so callers need no pool.
  bool Holds(id object) {
    id delegate = delegate_.LoadRetained();
    const bool same = delegate == object;
    [delegate release];
    return same;
  }
  bool HoldsEqual(id object) {
    id delegate = delegate_.LoadRetained();
    const bool equal = [delegate isEqual:object] ? true : false;
    [delegate release];
    return equal;
  }

  void OnEvent(int32_t event, int32_t code, const char* message) override {
    ObjcBridgeScope scope;
    NSString* text = EventString(message);
    id<VexoAudioEngineEventDelegate> delegate = Delegate();
    if (![delegate respondsToSelector:@selector(onVexoAudioEvent:code:msg:)])
      return;
    EventCallbackMark mark;
    [delegate onVexoAudioEvent:event code:code msg:text];
  }
  void OnDeviceStateChanged(const char* device_id,
                            int32_t device_type,
                            int32_t device_state,
                            const char* device_info) override {
    ObjcBridgeScope scope;
    NSString* identifier = EventString(device_id);
    NSString* info = EventString(device_info);
    id<VexoAudioEngineEventDelegate> delegate = Delegate();
    if (![delegate respondsToSelector:@selector
                   (onVexoAudioDeviceStateChanged:
                                       deviceType:deviceState:deviceInfo:)])
      return;
    EventCallbackMark mark;
    [delegate onVexoAudioDeviceStateChanged:identifier
                                 deviceType:device_type
                                deviceState:device_state
                                 deviceInfo:info];
  }
  void OnDefaultDeviceChanged(int32_t device_type,
                              const char* device_info) override {
    ObjcBridgeScope scope;
    NSString* info = EventString(device_info);
    id<VexoAudioEngineEventDelegate> delegate = Delegate();
    if (![delegate respondsToSelector:@selector
                   (onVexoAudioDefaultDeviceChanged:deviceInfo:)])
      return;
    EventCallbackMark mark;
    [delegate onVexoAudioDefaultDeviceChanged:device_type deviceInfo:info];
  }
  void OnVolumeChanged(int32_t device_type,
                       int32_t volume,
                       bool muted,
                       bool system,
                       const char* message) override {
    ObjcBridgeScope scope;
    NSString* text = EventString(message);
    id<VexoAudioEngineEventDelegate> delegate = Delegate();
    if (![delegate respondsToSelector:@selector
                   (onVexoAudioDeviceVolumeChanged:volume:muted:system:msg:)])
      return;
    EventCallbackMark mark;
    [delegate onVexoAudioDeviceVolumeChanged:device_type
                                      volume:volume
                                       muted:muted ? YES : NO
                                      system:system ? YES : NO
                                         msg:text];
  }
  void OnLogMessage(const char* message) override {
    ObjcBridgeScope scope;
    NSString* text = EventString(message);
    id<VexoAudioEngineEventDelegate> delegate = Delegate();
    if (![delegate respondsToSelector:@selector(onVexoAudioLogMessage:)])
      return;
    EventCallbackMark mark;
    [delegate onVexoAudioLogMessage:text];
  }

 private:
  ObjcWeakSlot<id> delegate_;
};

EventTargetObjc* EventTargetOf(VexoAudioEventHandlerApple* adapter) {
  return static_cast<EventTargetObjc*>(Target(adapter));
}

// The filter side of a filter adapter: one format and one buffer object
// over it, reused for every block; the filter held weakly.
class FilterTargetObjc final : public FilterTarget {
 public:
  explicit FilterTargetObjc(id filter) {
    format_ = [[VexoAudioStreamFormat alloc] init];
    buffer_ = [VexoAudioStreamBuffer alloc];
    [buffer_ initWithComponents:nullptr format:format_];
    filter_.Init(filter);
  }
  ~FilterTargetObjc() override {
    filter_.Destroy();
    [buffer_ release];
    [format_ release];
  }
  int32_t Process(BlockValues* block) override {
    ObjcBridgeScope scope;
    id<VexoAudioEngineFilter> filter = [filter_.LoadRetained() autorelease];
    if (![filter respondsToSelector:@selector(onProcess:)])
      return 0;
    [buffer_ setData:block->data];
    [buffer_ setLength:block->length];
    [buffer_ setTimestamp:block->timestamp];
    [format_ setChannelNum:block->format.channel_num];
    [format_ setSampleRate:block->format.sample_rate];
    [format_ setCodecType:static_cast<NSInteger>(block->format.codec_type)];
    const int32_t result = [filter onProcess:buffer_];
    block->length = [buffer_ getLength];
    block->timestamp = [buffer_ getTimeStamp];
    block->format.sample_rate = [format_ getSampleRate];
    block->format.channel_num = [format_ getChannelNum];
    block->format.codec_type = static_cast<int64_t>([format_ getCodecType]);
    return result;
  }

 private:
  VexoAudioStreamFormat* format_;
  VexoAudioStreamBuffer* buffer_;
  ObjcWeakSlot<id> filter_;
};

// Unregisters and frees every event adapter of `list`, then (when asked)
// gives the engine reference back.
void TearDownEventAdapters(EngineHandle* engine,
                           std::list<VexoAudioEventHandlerApple*>* list,
                           bool release_engine) {
  for (VexoAudioEventHandlerApple* adapter : *list) {
    RemoveEventHandler(engine, adapter);
    DeleteEventHandlerAdapter(adapter);
  }
  delete list;
  if (release_engine && engine)
    ReleaseEngine();
}

bool IsBooleanKey(NSInteger key) {
  switch (key) {
    case 3:
    case 5:
    case 7:
    case 8:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 18:
      return true;
    default:
      return false;
  }
}

bool IsIntegerKey(NSInteger key) {
  switch (key) {
    case 0:
    case 1:
    case 6:
    case 9:
    case 10:
    case 16:
    case 17:
      return true;
    default:
      return false;
  }
}

VexoAudioEngine* shared_audio_engine = nil;
ObjcDispatchOnceToken shared_audio_engine_once;

}  // namespace

bool InsideAudioEventCallback() {
  return audio_event_callback_depth > 0;
}

std::unique_ptr<FilterTarget> MakeFilterTarget(id filter) {
  return std::make_unique<FilterTargetObjc>(filter);
}

}  // namespace objc_audio
}  // namespace vexo

namespace audio_engine = vexo::objc_audio;

@interface VexoAudioEngine ()
- (void)addEventDelegateNow:(id)delegate;
- (void)removeEventDelegateNow:(id)delegate;
- (void)setFilter:(id)filter
         position:(int32_t)position
             slot:(vexo::objc_audio::VexoAudioFilterApple**)slot
       sampleRate:(int)sampleRate
          channel:(int)channel;
@end

@implementation VexoAudioEngine

+ (VexoAudioEngine*)sharedInstance {
  vexo::ObjcDispatchOnce(&audio_engine::shared_audio_engine_once, ^{
    audio_engine::shared_audio_engine = [[VexoAudioEngine alloc] init];
  });
  return [[audio_engine::shared_audio_engine retain] autorelease];
}

- (instancetype)init {
  self = [super init];
  if (self) {
    vexoAudioEngineCpp_ = audio_engine::AcquireEngine();
    inputFilter_ = nullptr;
    frontInputFilter_ = nullptr;
    outputFilter_ = nullptr;
    eventHandlerCppList_ =
        new std::list<vexo::objc_audio::VexoAudioEventHandlerApple*>();
    eventHandlerListLock_ = new std::recursive_mutex();
  }
  return self;
}

- (void)dealloc {
  const std::pair<int32_t, vexo::objc_audio::VexoAudioFilterApple**>
      filters[3] = {{audio_engine::kFilterInput, &inputFilter_},
                    {audio_engine::kFilterFrontInput, &frontInputFilter_},
                    {audio_engine::kFilterOutput, &outputFilter_}};
  for (const auto& filter : filters) {
    if (*filter.second) {
      audio_engine::UnregisterFilter(vexoAudioEngineCpp_, filter.first,
                                     *filter.second);
      audio_engine::DeleteFilterAdapter(*filter.second);
      *filter.second = nullptr;
    }
  }
  // Registered event adapters go too, or the engine would keep calling
  // freed ones. On the callback thread the engine's handler lock is held:
  // the removal (and the engine reference, which must not end the engine
  // on its own thread) moves to the engine message queue.
  audio_engine::EngineHandle* engine = vexoAudioEngineCpp_;
  auto* list = eventHandlerCppList_;
  vexoAudioEngineCpp_ = nullptr;
  eventHandlerCppList_ = nullptr;
  if (audio_engine::InsideAudioEventCallback()) {
    vexo::RunOnEngineMsgQueue(
        ^{
          audio_engine::TearDownEventAdapters(engine, list, true);
        },
        false);
  } else {
    audio_engine::TearDownEventAdapters(engine, list, true);
  }
  delete eventHandlerListLock_;
  [super dealloc];
}

- (int)setServerConfigure:(NSString*)configure {
  if (!configure) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "setServerConfigure: nil configuration refused";
    return -1;
  }
  // A copy of the text for the call.
  const std::string text = [configure UTF8String] ?: "";
  return audio_engine::SetServerConfigure(vexoAudioEngineCpp_, text.c_str());
}

- (void)addEventDelegate:(id)delegate {
  if (!delegate) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "addEventDelegate: nil delegate refused";
    return;
  }
  if (audio_engine::InsideAudioEventCallback()) {
    vexo::ObjcRetained engine(self);
    vexo::ObjcRetained held(delegate);
    vexo::RunOnEngineMsgQueue(
        ^{
          [engine.get() addEventDelegateNow:held.get()];
        },
        false);
    return;
  }
  [self addEventDelegateNow:delegate];
}

- (void)addEventDelegateNow:(id)delegate {
  std::lock_guard<std::recursive_mutex> lock(*eventHandlerListLock_);
  if (!eventHandlerCppList_)
    return;
  for (auto* adapter : *eventHandlerCppList_) {
    if (audio_engine::EventTargetOf(adapter)->HoldsEqual(delegate))
      return;
  }
  auto* adapter = audio_engine::NewEventHandlerAdapter(
      std::make_unique<audio_engine::EventTargetObjc>(delegate));
  audio_engine::AddEventHandler(vexoAudioEngineCpp_, adapter);
  eventHandlerCppList_->push_back(adapter);
}

- (void)removeEventDelegate:(id)delegate {
  if (!delegate) {
    VEXO_ENGINE_LOG(vexo::kEngineLogWarning, "VexoAudioEngine")
        << "removeEventDelegate: nil delegate, nothing removed";
    return;
  }
  if (audio_engine::InsideAudioEventCallback()) {
    vexo::ObjcRetained engine(self);
    vexo::ObjcRetained held(delegate);
    vexo::RunOnEngineMsgQueue(
        ^{
          [engine.get() removeEventDelegateNow:held.get()];
        },
        false);
    return;
  }
  [self removeEventDelegateNow:delegate];
}

- (void)removeEventDelegateNow:(id)delegate {
  std::lock_guard<std::recursive_mutex> lock(*eventHandlerListLock_);
  if (!eventHandlerCppList_)
    return;
  for (auto it = eventHandlerCppList_->begin();
       it != eventHandlerCppList_->end(); ++it) {
    if (!audio_engine::EventTargetOf(*it)->Holds(delegate))
      continue;
    vexo::objc_audio::VexoAudioEventHandlerApple* adapter = *it;
    eventHandlerCppList_->erase(it);
    // Once the engine let go, no call of the adapter runs any more.
    audio_engine::RemoveEventHandler(vexoAudioEngineCpp_, adapter);
    audio_engine::DeleteEventHandlerAdapter(adapter);
    return;
  }
}

- (VexoAudioInputStream*)createInputStream:(NSString*)name {
  return [[[VexoAudioInputStream alloc] initWithName:name] autorelease];
}
- (int)releaseInputStream:(VexoAudioInputStream*)stream {
  if (!stream) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "releaseInputStream: nil stream";
    return -1;
  }
  [stream releaseStream];
  return 0;
}
- (VexoAudioOutputStream*)createOutputStream:(NSString*)name {
  return [[[VexoAudioOutputStream alloc] initWithName:name] autorelease];
}
- (int)releaseOutputStream:(VexoAudioOutputStream*)stream {
  if (!stream) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "releaseOutputStream: nil stream";
    return -1;
  }
  [stream releaseStream];
  return 0;
}
- (VexoAudioAuxStream*)createAuxStream:(NSString*)name {
  return [[[VexoAudioAuxStream alloc] initWithName:name] autorelease];
}
- (int)releaseAuxStream:(VexoAudioAuxStream*)stream {
  if (!stream) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "releaseAuxStream: nil stream";
    return -1;
  }
  [stream releaseStream];
  return 0;
}

- (int)setDefaultAudioRoute:(NSInteger)route {
  return audio_engine::SetDefaultAudioRoute(vexoAudioEngineCpp_,
                                            static_cast<int32_t>(route));
}
- (int)addEnableAudioRouteReference {
  return audio_engine::AddEnableAudioRouteReference(vexoAudioEngineCpp_);
}
- (int)removeEnableAudioRouteReference {
  return audio_engine::RemoveEnableAudioRouteReference(vexoAudioEngineCpp_);
}

- (void)enableEarMonitor:(BOOL)enable {
  audio_engine::SetBoolValue(vexoAudioEngineCpp_, 41, enable ? true : false);
}
- (int)adjustHeadsetMonitorVolume:(NSInteger)volume {
  return audio_engine::SetIntValue(vexoAudioEngineCpp_, 34,
                                   static_cast<int32_t>(volume));
}
- (int)adjustRecordVolume:(NSInteger)volume {
  return audio_engine::SetIntValue(vexoAudioEngineCpp_, 31,
                                   static_cast<int32_t>(volume));
}
- (int)adjustPlaybackVolume:(NSInteger)volume {
  return audio_engine::SetIntValue(vexoAudioEngineCpp_, 32,
                                   static_cast<int32_t>(volume));
}

- (int)setValue:(NSInteger)key value:(NSNumber*)value {
  if (!vexoAudioEngineCpp_)
    return -1;
  const int32_t engine_key = static_cast<int32_t>(key);
  if (audio_engine::IsBooleanKey(key)) {
    return audio_engine::SetBoolValue(vexoAudioEngineCpp_, engine_key,
                                      [value boolValue] ? true : false);
  }
  if (audio_engine::IsIntegerKey(key)) {
    return audio_engine::SetIntValue(vexoAudioEngineCpp_, engine_key,
                                     [value intValue]);
  }
  return -2;
}

- (NSNumber*)getValue:(NSInteger)key {
  if (!vexoAudioEngineCpp_)
    return nil;
  int32_t value = 0;
  int32_t result = -1;
  if (key == 2)
    result = audio_engine::GetIntValue(vexoAudioEngineCpp_, 2, &value);
  else if (key == 14)
    result = audio_engine::GetBoolValue(vexoAudioEngineCpp_, 14, &value);
  else
    return nil;
  if (result != 0)
    return nil;
  return [[[NSNumber alloc] initWithInt:value] autorelease];
}

- (void)setFilter:(id)filter
         position:(int32_t)position
             slot:(vexo::objc_audio::VexoAudioFilterApple**)slot
       sampleRate:(int)sampleRate
          channel:(int)channel {
  vexo::objc_audio::VexoAudioFilterApple* old = *slot;
  if (!filter) {
    // Without a filter the engine refuses the null one ("invalid filter").
    audio_engine::UnregisterFilter(vexoAudioEngineCpp_, position, old);
    *slot = nullptr;
    audio_engine::DeleteFilterAdapter(old);
    return;
  }
  auto* next =
      audio_engine::NewFilterAdapter(audio_engine::MakeFilterTarget(filter),
                                     sampleRate, channel, old == nullptr);
  *slot = next;
  audio_engine::RegisterFilter(vexoAudioEngineCpp_, position, next);
  if (!old)
    return;
  audio_engine::HandFilterOver(old, next);
  audio_engine::UnregisterFilter(vexoAudioEngineCpp_, position, old);
  audio_engine::ActivateFilter(next);
  audio_engine::DeleteFilterAdapter(old);
}

- (void)setInputFilter:(id)filter
            sampleRate:(int)sampleRate
               channel:(int)channel {
  [self setFilter:filter
         position:audio_engine::kFilterInput
             slot:&inputFilter_
       sampleRate:sampleRate
          channel:channel];
}
- (void)setFrontInputFilter:(id)filter
                 sampleRate:(int)sampleRate
                    channel:(int)channel {
  [self setFilter:filter
         position:audio_engine::kFilterFrontInput
             slot:&frontInputFilter_
       sampleRate:sampleRate
          channel:channel];
}
- (void)setOutputFilterWithSrAndChnnel:(id)filter
                            sampleRate:(int)sampleRate
                               channel:(int)channel {
  [self setFilter:filter
         position:audio_engine::kFilterOutput
             slot:&outputFilter_
       sampleRate:sampleRate
          channel:channel];
}
- (void)setOutputFilter:(id)filter {
  [self setFilter:filter
         position:audio_engine::kFilterOutput
             slot:&outputFilter_
       sampleRate:-1
          channel:-1];
}

- (void)convertAudioModeOption:(VexoAudioModeStrategyOption*)option
                            to:(vexo::objc_audio::ModeOption*)record {
  if (record)
    *record = audio_engine::ModeOptionOf(option);
}

- (int)setAudioModeStrategy:(VexoAudioModeStrategyTable*)table {
  if (!vexoAudioEngineCpp_)
    return -1;
  audio_engine::ModeStrategyRecord record;
  [self convertAudioModeOption:[table buildIn] to:&record.build_in];
  [self convertAudioModeOption:[table wiredHeadset] to:&record.wired_headset];
  [self convertAudioModeOption:[table btHeadset] to:&record.bt_headset];
  return audio_engine::SetAudioModeStrategy(vexoAudioEngineCpp_, record);
}

- (int)pushExternalReferenceBuffer:(VexoAudioStreamBuffer*)buffer
                          priority:(uint32_t)priority {
  const audio_engine::BlockValues block = audio_engine::BlockValuesOf(buffer);
  if (const char* problem = audio_engine::PushBlockProblem(block)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, "VexoAudioEngine")
        << "pushExternalReferenceBuffer refused: " << problem;
    return -1;
  }
  return audio_engine::PushExternalReferenceBuffer(
      vexoAudioEngineCpp_, audio_engine::MakePushBufferRecord(block), priority);
}

- (int)stopPushExternalReferenceBuffer:(uint32_t)priority {
  if (!vexoAudioEngineCpp_)
    return -1;
  return audio_engine::StopPushExternalReferenceBuffer(vexoAudioEngineCpp_,
                                                       priority);
}

@end
