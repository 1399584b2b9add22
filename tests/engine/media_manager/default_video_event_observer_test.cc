#include "engine/media_manager/default_video_event_observer.h"

#include <string>
#include <vector>

#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "tests/engine/media_manager/bus_record_log.h"

namespace vexo {
namespace default_video_event_observer_test {

using media_manager_test::BusRecordLog;

TEST(DefaultVideoEventObserverTest, FirstFrameAndSizeChangeRecords) {
  BusRecordLog bus({kBusEngineCallback});
  DefaultVideoEventObserver observer(bus.engine());
  observer.OnFirstLocalVideoFrameCaptured(0, 640, 360);
  observer.OnLocalVideoSizeChanged(1, 1280, 720, 90);
  observer.OnLocalVideoSizeChanged(2, 320, 180, 0);
  EXPECT_EQ(
      bus.records(),
      (std::vector<std::string>{
          "10002|callback_name=OnFirstLocalVideoFrameCaptured|index=Main|"
          "info={ width: 640, height: 360, rotation: 0 }",
          "10002|callback_name=OnLocalVideoSizeChanged|room_id=|session_id=|"
          "index=Screen|info={ width: 1280, height: 720, rotation: 90 }",
          "10002|callback_name=OnLocalVideoSizeChanged|room_id=|session_id=|"
          "index=Screen|info={ width: 320, height: 180, rotation: 0 }"}));
}

// An engine that is gone drops the records: they reach no other engine,
// not even the one made last.
TEST(DefaultVideoEventObserverTest, GoneEngineDropsTheRecords) {
  BusRecordLog live({kBusEngineCallback});
  EngineContextRef gone(live.engine().engine_id() + 987654321);
  DefaultVideoEventObserver observer(gone);
  observer.OnFirstLocalVideoFrameCaptured(0, 640, 360);
  observer.OnLocalVideoSizeChanged(0, 640, 360, 0);
  EXPECT_TRUE(live.records().empty());
  // The live engine's own observer still gets through.
  DefaultVideoEventObserver(live.engine())
      .OnFirstLocalVideoFrameCaptured(0, 640, 360);
  EXPECT_EQ(live.records().size(), 1u);
}

}  // namespace default_video_event_observer_test
}  // namespace vexo
