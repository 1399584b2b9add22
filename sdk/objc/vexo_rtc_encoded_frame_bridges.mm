#include "sdk/objc/vexo_rtc_encoded_frame_bridges.h"

#include <algorithm>
#include <cstring>

#include "base/engine/engine_log.h"
#include "sdk/objc/objc_bridge_scope.h"
#include "sdk/objc/vexo_rtc_dispatch_queues.h"
#include "sdk/objc/vexo_rtc_objc_values.h"

namespace vexo {
namespace {

NSString* EncodedBridgeString(const char* text) {
  NSString* string = text ? [NSString stringWithUTF8String:text] : nil;
  return string ? string : @"";
}

void FreeEncodedPayloadCopy(void* data) {
  delete[] static_cast<uint8_t*>(data);
}

}  // namespace

VexoRTCEncodedVideoFrame* EncodedVideoFrameToObjC(
    const vexortc::IEncodedVideoFrame& frame) {
  const int size = frame.dataSize();
  uint8_t* data = frame.data();
  if (size <= 0 || !data)
    return nil;
  VexoRTCEncodedVideoFrame* object =
      [[[VexoRTCEncodedVideoFrame alloc] init] autorelease];
  object.data = [NSData dataWithBytesNoCopy:data
                                     length:static_cast<NSUInteger>(size)
                               freeWhenDone:NO];
  object.codecType = frame.codecType();
  object.pictureType = frame.pictureType();
  object.timestampUs = frame.timestampUs();
  object.timestampDtsUs = frame.timestampDtsUs();
  object.width = frame.width();
  object.height = frame.height();
  object.rotation = frame.rotation();
  return object;
}

vexortc::IEncodedVideoFrame* EncodedVideoFrameFromObjC(
    VexoRTCEncodedVideoFrame* frame) {
  NSData* payload = frame.data;
  const NSUInteger length = [payload length];
  if (!frame || length == 0 || length > INT32_MAX) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "EncodedVideoFrameFromObjC: no payload";
    return nullptr;
  }
  vexortc::EncodedVideoFrameBuildInfo info;
  info.codecType = static_cast<int>(frame.codecType);
  info.pictureType = static_cast<int>(frame.pictureType);
  info.width = frame.width;
  info.height = frame.height;
  info.rotation = static_cast<int>(frame.rotation);
  info.timestampUs = frame.timestampUs;
  info.timestampDtsUs = frame.timestampDtsUs;
  uint8_t* copy = new uint8_t[length];
  memcpy(copy, [payload bytes], length);
  info.data = copy;
  info.size = static_cast<int>(length);
  info.release_callback = &FreeEncodedPayloadCopy;
  vexortc::IEncodedVideoFrame* built = buildEncodedVideoFrame(info);
  if (!built) {
    delete[] copy;
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "EncodedVideoFrameFromObjC: the engine refused codec "
        << info.codecType << ", picture type " << info.pictureType;
  }
  return built;
}

LocalEncodedVideoFrameObserverObjC::LocalEncodedVideoFrameObserverObjC(
    id observer) {
  observer_.Init(observer);
}

LocalEncodedVideoFrameObserverObjC::~LocalEncodedVideoFrameObserverObjC() {
  observer_.Destroy();
}

void LocalEncodedVideoFrameObserverObjC::onLocalEncodedVideoFrame(
    vexortc::StreamIndex index,
    const vexortc::IEncodedVideoFrame& frame) {
  ObjcBridgeScope scope;
  id observer = [observer_.LoadRetained() autorelease];
  if (![observer respondsToSelector:@selector(onLocalEncodedVideoFrame:Frame:)])
    return;
  [observer onLocalEncodedVideoFrame:static_cast<NSUInteger>(index)
                               Frame:EncodedVideoFrameToObjC(frame)];
}

RemoteEncodedVideoFrameObserverObjC::RemoteEncodedVideoFrameObserverObjC(
    id observer) {
  observer_.Init(observer);
}

RemoteEncodedVideoFrameObserverObjC::~RemoteEncodedVideoFrameObserverObjC() {
  observer_.Destroy();
}

void RemoteEncodedVideoFrameObserverObjC::onRemoteEncodedVideoFrame(
    const vexortc::RemoteStreamKey& key,
    const vexortc::IEncodedVideoFrame& frame) {
  ObjcBridgeScope scope;
  id observer = [observer_.LoadRetained() autorelease];
  if (![observer respondsToSelector:@selector(onRemoteEncodedVideoFrame:
                                                  withEncodedVideoFrame:)])
    return;
  VexoRTCRemoteStreamKey* stream =
      [[[VexoRTCRemoteStreamKey alloc] init] autorelease];
  stream.roomId = EncodedBridgeString(key.room_id);
  stream.userId = EncodedBridgeString(key.user_id);
  stream.streamIndex = key.stream_index;
  [observer onRemoteEncodedVideoFrame:stream
                withEncodedVideoFrame:EncodedVideoFrameToObjC(frame)];
}

ExternalVideoEncoderEventHandlerObjC::ExternalVideoEncoderEventHandlerObjC(
    id handler) {
  handler_.Init(handler);
}

ExternalVideoEncoderEventHandlerObjC::~ExternalVideoEncoderEventHandlerObjC() {
  handler_.Destroy();
}

void ExternalVideoEncoderEventHandlerObjC::onStart(vexortc::StreamIndex index) {
  ObjcBridgeScope scope;
  id handler = [handler_.LoadRetained() autorelease];
  if ([handler respondsToSelector:@selector(onStart:)])
    [handler onStart:static_cast<NSUInteger>(index)];
}

void ExternalVideoEncoderEventHandlerObjC::onStop(vexortc::StreamIndex index) {
  ObjcBridgeScope scope;
  id handler = [handler_.LoadRetained() autorelease];
  if ([handler respondsToSelector:@selector(onStop:)])
    [handler onStop:static_cast<NSUInteger>(index)];
}

void ExternalVideoEncoderEventHandlerObjC::onRateUpdate(
    vexortc::StreamIndex index,
    int32_t video_index,
    vexortc::VideoRateInfo info) {
  ObjcBridgeScope scope;
  id handler = [handler_.LoadRetained() autorelease];
  if ([handler respondsToSelector:@selector(onRateUpdate:
                                          withVideoIndex:withFps:withBitRate:)])
    [handler onRateUpdate:static_cast<NSUInteger>(index)
           withVideoIndex:video_index
                  withFps:info.fps
              withBitRate:info.bitrate_kbps];
}

void ExternalVideoEncoderEventHandlerObjC::onRequestKeyFrame(
    vexortc::StreamIndex index,
    int32_t video_index) {
  ObjcBridgeScope scope;
  id handler = [handler_.LoadRetained() autorelease];
  if ([handler respondsToSelector:@selector(onRequestKeyFrame:withVideoIndex:)])
    [handler onRequestKeyFrame:static_cast<NSUInteger>(index)
                withVideoIndex:video_index];
}

VexoRtcMediaMetaDataObserverOCC::VexoRtcMediaMetaDataObserverOCC(id facade) {
  facade_.Init(facade);
}

VexoRtcMediaMetaDataObserverOCC::~VexoRtcMediaMetaDataObserverOCC() {
  facade_.Destroy();
}

bool VexoRtcMediaMetaDataObserverOCC::onProvideMetadata(
    vexortc::MetadataRecord& metadata) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if (![facade respondsToSelector:@selector(videoFrameMediaMetaDataAtTime:)])
    return false;
  if (!metadata.data || metadata.size < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "metadata request without a buffer";
    return false;
  }
  NSData* answer = [facade
      videoFrameMediaMetaDataAtTime:static_cast<double>(metadata.timestamp_us)];
  const NSUInteger length = [answer length];
  const NSUInteger capacity = static_cast<NSUInteger>(metadata.size);
  const NSUInteger copied = std::min(length, capacity);
  if (length > capacity)
    VEXO_ENGINE_LOG(kEngineLogWarning, "ObjC")
        << "metadata of " << length << " bytes cut to the record's "
        << capacity;
  if (copied > 0)
    memcpy(metadata.data, [answer bytes], copied);
  metadata.size = static_cast<int>(copied);
  return true;
}

void VexoRtcMediaMetaDataObserverOCC::onReceiveMetadata(
    const char* /*room_id*/,
    const char* user_id,
    const vexortc::MetadataRecord& metadata) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  SEL selector = @selector(receiveVideoFrameFromUID:
                                   withExtendedData:atTimestamp:);
  if (![facade respondsToSelector:selector])
    return;
  if ((!metadata.data && metadata.size > 0) || metadata.size < 0) {
    VEXO_ENGINE_LOG(kEngineLogError, "ObjC")
        << "received metadata without bytes (size " << metadata.size << ")";
    return;
  }
  NSData* bytes = [NSData dataWithBytes:metadata.data
                                 length:static_cast<NSUInteger>(metadata.size)];
  [facade receiveVideoFrameFromUID:EncodedBridgeString(user_id)
                  withExtendedData:bytes
                       atTimestamp:static_cast<double>(metadata.timestamp_us)];
}

FaceDetectionResponderObjC::FaceDetectionResponderObjC(id facade) {
  facade_.Init(facade);
}

FaceDetectionResponderObjC::~FaceDetectionResponderObjC() {
  facade_.Destroy();
}

bool FaceDetectionResponderObjC::RespondsToFaceDetectionResult() {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  return [facade respondsToSelector:@selector(onFaceDetectionResult:)];
}

void FaceDetectionResponderObjC::OnFaceDetectionResult(
    const FaceDetectionResult& result) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if (![facade respondsToSelector:@selector(onFaceDetectionResult:)])
    return;
  VexoRTCFaceDetectionResult* object =
      [[[VexoRTCFaceDetectionResult alloc] init] autorelease];
  object.detectResult = result.detect_result;
  object.imageWidth = result.image_width;
  object.imageHeight = result.image_height;
  NSMutableArray* faces = [NSMutableArray array];
  for (const FaceRect& face : result.faces) {
    VexoRTCRectangle* rectangle = [[[VexoRTCRectangle alloc] init] autorelease];
    rectangle.x = face.left;
    rectangle.y = face.top;
    rectangle.width = face.right - face.left;
    rectangle.height = face.bottom - face.top;
    [faces addObject:rectangle];
  }
  object.faces = faces;
  [facade onFaceDetectionResult:object];
}

bool FaceDetectionResponderObjC::RespondsToExpressionDetectResult() {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  return [facade respondsToSelector:@selector(onExpressionDetectResult:)];
}

void FaceDetectionResponderObjC::OnExpressionDetectResult(
    const ExpressionDetectResult& result) {
  ObjcBridgeScope scope;
  EngineMsgQueueRelease held_facade(facade_.LoadRetained());
  id facade = held_facade.get();
  if (![facade respondsToSelector:@selector(onExpressionDetectResult:)])
    return;
  VexoRTCExpressionDetectResult* object =
      [[[VexoRTCExpressionDetectResult alloc] init] autorelease];
  object.detectResult = result.detect_result;
  // Never more entries than the record carries.
  const size_t count = std::min<size_t>(
      result.face_count > 0 ? static_cast<size_t>(result.face_count) : 0,
      result.faces.size());
  if (result.face_count > 0 && count < static_cast<size_t>(result.face_count))
    VEXO_ENGINE_LOG(kEngineLogWarning, "ObjC")
        << "expression result of " << result.face_count << " faces carries "
        << result.faces.size();
  object.faceCount = static_cast<int32_t>(count);
  NSMutableArray* infos = [NSMutableArray array];
  for (size_t i = 0; i < count; ++i) {
    VexoRTCExpressionDetectInfo* info =
        [[[VexoRTCExpressionDetectInfo alloc] init] autorelease];
    info.age = result.faces[i].age;
    info.boyProb = result.faces[i].boy_prob;
    info.happyScore = result.faces[i].happy_prob;
    [infos addObject:info];
  }
  object.detectInfo = infos;
  [facade onExpressionDetectResult:object];
}

}  // namespace vexo
