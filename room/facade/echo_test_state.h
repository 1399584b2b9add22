// What a room asks of the engine's echo test processor: whether an echo
// test runs. The room declares it so that it needs nothing of the engine;
// the engine's EchoTestProcessor implements it.
#ifndef ROOM_FACADE_ECHO_TEST_STATE_H_
#define ROOM_FACADE_ECHO_TEST_STATE_H_

namespace vexo {

class EchoTestState {
 public:
  virtual ~EchoTestState() = default;
  // True while an echo test runs; any thread.
  virtual bool IsTesting() const = 0;
};

}  // namespace vexo

#endif  // ROOM_FACADE_ECHO_TEST_STATE_H_
