#include "sdk/objc/vexo_rtc_handler_bridges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sdk/objc/objc_bridge_scope.h"

// Answers `_reply` bytes (nil when negative) to both selectors; without
// `_decrypts` it lacks VexoRTCDecryptRawData:.
@interface VexoFakeEncryptHandler : NSObject <VexoRTCEncryptHandler> {
 @public
  int _reply;
  BOOL _decrypts;
  int _calls;
  NSUInteger _lastInputLength;
}
@end
@implementation VexoFakeEncryptHandler
- (BOOL)respondsToSelector:(SEL)selector {
  if (!_decrypts && sel_isEqual(selector, @selector(VexoRTCDecryptRawData:)))
    return NO;
  return [super respondsToSelector:selector];
}
- (NSData*)answer:(NSData*)input {
  ++_calls;
  _lastInputLength = [input length];
  if (_reply < 0)
    return nil;
  NSMutableData* out = [NSMutableData dataWithLength:_reply];
  if (_reply > 0)
    memset([out mutableBytes], 0x42, _reply);
  return out;
}
- (NSData*)VexoRTCEncryptRawData:(NSData*)rawData {
  return [self answer:rawData];
}
- (NSData*)VexoRTCDecryptRawData:(NSData*)rawData {
  return [self answer:rawData];
}
@end

@interface VexoFakeAsrHandler : NSObject <VexoRTCASREngineEventHandler> {
 @public
  std::atomic<int> _successes;
  NSString* _lastMessage;
  NSInteger _lastError;
}
@end
@implementation VexoFakeAsrHandler
- (void)onSuccess {
  ++_successes;
}
- (void)onMessage:(NSString*)message {
  [_lastMessage release];
  _lastMessage = [message copy];
}
- (void)onError:(NSInteger)errorCode withErrorMessage:(NSString*)errorMessage {
  _lastError = errorCode;
  [_lastMessage release];
  _lastMessage = [errorMessage copy];
}
- (void)dealloc {
  [_lastMessage release];
  [super dealloc];
}
@end

namespace vexo {
namespace {

TEST(EncryptHandlerTest, ResultsByReplyLength) {
  const struct {
    int reply;
    int capacity;
    int result;
  } kCases[] = {{1200, 1200, 1200},
                {1300, 1200, 0},
                {0, 1200, 0},
                {-1, 1200, 0},
                {16, 1200, 16}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reply);
    ObjcBridgeScope scope;
    VexoFakeEncryptHandler* handler = [[VexoFakeEncryptHandler alloc] init];
    handler->_reply = c.reply;
    handler->_decrypts = YES;
    VexoRtcEngineEncryptHandler bridge;
    bridge.SetHandler(handler);
    std::vector<uint8_t> input(100, 1), out(c.capacity, 0);
    EXPECT_EQ(c.result, bridge.onEncryptRawData(input.data(), 100, out.data(),
                                                c.capacity));
    EXPECT_EQ(100u, handler->_lastInputLength);
    const size_t written = c.result > 0 ? static_cast<size_t>(c.result) : 0;
    for (size_t i = 0; i < out.size(); ++i)
      ASSERT_EQ(i < written ? 0x42 : 0, out[i]) << i;
    EXPECT_EQ(c.result, bridge.onDecryptRawData(input.data(), 100, out.data(),
                                                c.capacity));
    [handler release];
  }
}

TEST(EncryptHandlerTest, NoHandlerMissingSelectorOrBadArguments) {
  ObjcBridgeScope scope;
  VexoRtcEngineEncryptHandler bridge;
  uint8_t in[8] = {}, out[8] = {};
  EXPECT_EQ(0, bridge.onEncryptRawData(in, 8, out, 8));
  VexoFakeEncryptHandler* handler = [[VexoFakeEncryptHandler alloc] init];
  handler->_reply = 4;
  bridge.SetHandler(handler);
  EXPECT_EQ(4, bridge.onEncryptRawData(in, 8, out, 8));
  EXPECT_EQ(0, bridge.onDecryptRawData(in, 8, out, 8));  // Not implemented.
  EXPECT_EQ(0, bridge.onEncryptRawData(nullptr, 8, out, 8));
  EXPECT_EQ(0, bridge.onEncryptRawData(in, -1, out, 8));
  EXPECT_EQ(0, bridge.onEncryptRawData(in, 8, out, -5));
  EXPECT_EQ(1, handler->_calls);
  bridge.SetHandler(nil);
  EXPECT_EQ(0, bridge.onEncryptRawData(in, 8, out, 8));
  [handler release];
}

TEST(AsrEventHandlerTest, ResultsReachTheStoredHandlerOnly) {
  ObjcBridgeScope scope;
  VexoRtcASREventHandler bridge;
  bridge.onSuccess();  // Before a handler: dropped.
  bridge.onMessage("early");
  VexoFakeAsrHandler* handler = [[VexoFakeAsrHandler alloc] init];
  bridge.SetHandler(handler);
  bridge.onSuccess();
  bridge.onMessage("hello");
  EXPECT_TRUE([handler->_lastMessage isEqual:@"hello"]);
  bridge.onError(-3, nullptr);
  EXPECT_EQ(-3, handler->_lastError);
  EXPECT_TRUE([handler->_lastMessage isEqual:@""]);
  EXPECT_EQ(1, handler->_successes.load());
  NSObject* lacking = [[NSObject alloc] init];
  bridge.SetHandler(lacking);  // Lacks the selectors: nothing, no crash.
  bridge.onSuccess();
  bridge.onMessage("x");
  [lacking release];
  [handler release];
}

// Swaps on one thread while results arrive on another: every call reaches
// a live handler.
TEST(AsrEventHandlerTest, HandlerSwappedWhileResultsArrive) {
  VexoRtcASREventHandler bridge;
  std::atomic<bool> stop{false};
  std::thread engine([&] {
    while (!stop.load()) {
      bridge.onSuccess();
      bridge.onMessage("m");
    }
  });
  for (int i = 0; i < 500; ++i) {
    ObjcBridgeScope scope;
    VexoFakeAsrHandler* handler = [[VexoFakeAsrHandler alloc] init];
    bridge.SetHandler(handler);
    [handler release];  // The bridge holds the only reference.
  }
  bridge.SetHandler(nil);
  stop.store(true);
  engine.join();
}

}  // namespace
}  // namespace vexo
