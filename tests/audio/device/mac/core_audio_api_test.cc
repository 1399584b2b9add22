#include "audio/device/mac/core_audio_api.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/audio_render_au_mac.h"
#include "audio/device/mac/core_audio_hal.h"
#include "audio/device/mac/core_audio_hal_pulse.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"

namespace vexo {
namespace {

TEST(CoreAudioStatusNameTest, NamesAndUnknowns) {
  const struct {
    OSStatus status;
    const char* name;
  } cases[] = {
      {0, "success"},
      {22, "kAudioUnitProperty_LastRenderError"},
      {-66784, "kAUVoiceIOErr_UnexpectedNumberOfInputChannels"},
      {-66749, "kAudioComponentErr_InstanceInvalidated"},
      {-10879, "kAudioUnitErr_InvalidProperty"},
      {-10865, "kAudioUnitErr_PropertyNotWritable"},
      {-10863, "kAudioUnitErr_CannotDoInCurrentContext"},
      {-10851, "kAudioUnitErr_InvalidPropertyValue"},
      {-10847, "kAudioUnitErr_Unauthorized"},
      {560100710, "kAudioCodecNotEnoughBufferSpaceError"},
      {560226676, "kAudioCodecUnsupportedFormatError"},
      {560947818, "kAudioHardwareBadObjectError"},
      {561211770, "kAudioCodecBadPropertySizeError"},
      {561214580, "kAudioCodecStateError"},
      {1852797029, "kAudioCodecIllegalOperationError"},
      {2003329396, "kAudioCodecUnspecifiedError"},
      {2003332927, "kAudioCodecUnknownPropertyError"},
      // Gaps inside the AudioUnit range and values nobody names.
      {-10864, "kAudioUnknownError"},
      {-10862, "kAudioUnknownError"},
      {-10852, "kAudioUnknownError"},
      {-10846, "kAudioUnknownError"},
      {1, "kAudioUnknownError"},
      {-1, "kAudioUnknownError"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(c.name, CoreAudioStatusName(c.status)) << c.status;
}

// A backend that records the calls it receives.
class RecordingBackend : public CoreAudioHalBackend {
 public:
  Boolean HasProperty(AudioObjectID id,
                      const AudioObjectPropertyAddress* address) override {
    calls.push_back("HasProperty");
    last_id = id;
    last_address = address;
    return true;
  }
  OSStatus GetPropertyData(AudioObjectID id,
                           const AudioObjectPropertyAddress*,
                           UInt32 qualifier_size,
                           const void*,
                           UInt32* io_data_size,
                           void* out_data) override {
    calls.push_back("GetPropertyData");
    last_id = id;
    last_size = qualifier_size;
    if (io_data_size != nullptr && *io_data_size >= sizeof(UInt32)) {
      *static_cast<UInt32*>(out_data) = 77;
      *io_data_size = sizeof(UInt32);
    }
    return 0;
  }
  OSStatus GetPropertyDataSize(AudioObjectID,
                               const AudioObjectPropertyAddress*,
                               UInt32,
                               const void*,
                               UInt32*) override {
    calls.push_back("GetPropertyDataSize");
    return 0;
  }
  OSStatus IsPropertySettable(AudioObjectID,
                              const AudioObjectPropertyAddress*,
                              Boolean*) override {
    calls.push_back("IsPropertySettable");
    return 0;
  }
  OSStatus SetPropertyData(AudioObjectID,
                           const AudioObjectPropertyAddress*,
                           UInt32,
                           const void*,
                           UInt32 data_size,
                           const void*) override {
    calls.push_back("SetPropertyData");
    last_size = data_size;
    return kAudioHardwareIllegalOperationError;
  }
  OSStatus AddPropertyListener(AudioObjectID,
                               const AudioObjectPropertyAddress*,
                               AudioObjectPropertyListenerProc,
                               void* client_data) override {
    calls.push_back("AddPropertyListener");
    last_client = client_data;
    return 0;
  }
  OSStatus RemovePropertyListener(AudioObjectID,
                                  const AudioObjectPropertyAddress*,
                                  AudioObjectPropertyListenerProc,
                                  void*) override {
    calls.push_back("RemovePropertyListener");
    return 0;
  }
  OSStatus OutputUnitStart(AudioUnit) override {
    calls.push_back("OutputUnitStart");
    return -10867;
  }
  OSStatus UnitRender(AudioUnit,
                      AudioUnitRenderActionFlags*,
                      const AudioTimeStamp*,
                      UInt32 bus,
                      UInt32 frames,
                      AudioBufferList*) override {
    calls.push_back("UnitRender");
    last_size = bus * 10000 + frames;
    return 0;
  }
  OSStatus UnitGetProperty(AudioUnit,
                           AudioUnitPropertyID,
                           AudioUnitScope,
                           AudioUnitElement,
                           void*,
                           UInt32*) override {
    calls.push_back("UnitGetProperty");
    return 0;
  }
  OSStatus UnitSetProperty(AudioUnit,
                           AudioUnitPropertyID,
                           AudioUnitScope,
                           AudioUnitElement,
                           const void*,
                           UInt32) override {
    calls.push_back("UnitSetProperty");
    return 0;
  }
  OSStatus UnitInitialize(AudioUnit) override {
    calls.push_back("UnitInitialize");
    return 0;
  }
  OSStatus UnitUninitialize(AudioUnit) override {
    calls.push_back("UnitUninitialize");
    return 0;
  }
  OSStatus OutputUnitStop(AudioUnit) override {
    calls.push_back("OutputUnitStop");
    return 0;
  }
  AudioComponent ComponentFindNext(AudioComponent,
                                   const AudioComponentDescription*) override {
    calls.push_back("ComponentFindNext");
    return reinterpret_cast<AudioComponent>(this);
  }
  OSStatus ComponentInstanceNew(AudioComponent,
                                AudioComponentInstance*) override {
    calls.push_back("ComponentInstanceNew");
    return 0;
  }
  OSStatus ComponentInstanceDispose(AudioComponentInstance) override {
    calls.push_back("ComponentInstanceDispose");
    return 0;
  }
  OSStatus HardwareUnload() override {
    calls.push_back("HardwareUnload");
    return 0;
  }

  std::vector<std::string> calls;
  AudioObjectID last_id = 0;
  const AudioObjectPropertyAddress* last_address = nullptr;
  UInt32 last_size = 0;
  void* last_client = nullptr;
};

class InstalledBackend {
 public:
  explicit InstalledBackend(CoreAudioHalBackend* backend)
      : previous_(SetCoreAudioHalBackend(backend)) {}
  ~InstalledBackend() { SetCoreAudioHalBackend(previous_); }

 private:
  CoreAudioHalBackend* previous_;
};

TEST(CoreAudioApiTest, DefaultForwardsArgumentsAndResultsUnchanged) {
  RecordingBackend backend;
  InstalledBackend installed(&backend);
  CoreAudioApi api;
  const AudioObjectPropertyAddress address = {CoreAudioFourCC("dev#"),
                                              kAudioObjectPropertyScopeGlobal,
                                              kAudioObjectPropertyElementMain};

  EXPECT_TRUE(api.HasProperty(kAudioObjectSystemObject, &address));
  EXPECT_EQ(kAudioObjectSystemObject, backend.last_id);
  EXPECT_EQ(&address, backend.last_address);

  UInt32 value = 0;
  UInt32 size = sizeof(value);
  EXPECT_EQ(0, api.GetPropertyData(42, &address, 3, nullptr, &size, &value));
  EXPECT_EQ(42u, backend.last_id);
  EXPECT_EQ(3u, backend.last_size);
  EXPECT_EQ(77u, value);

  EXPECT_EQ(kAudioHardwareIllegalOperationError,
            api.SetPropertyData(42, &address, 0, nullptr, 8, &value));
  EXPECT_EQ(8u, backend.last_size);
  int client = 0;
  EXPECT_EQ(0, api.AddPropertyListener(42, &address, nullptr, &client));
  EXPECT_EQ(&client, backend.last_client);
  EXPECT_EQ(-10867, api.OutputUnitStart(nullptr));
  EXPECT_EQ(0, api.UnitRender(nullptr, nullptr, nullptr, 1, 512, nullptr));
  EXPECT_EQ(10512u, backend.last_size);
  EXPECT_EQ(reinterpret_cast<AudioComponent>(&backend),
            api.ComponentFindNext(nullptr, nullptr));

  Boolean settable = 0;
  api.GetPropertyDataSize(1, &address, 0, nullptr, &size);
  api.IsPropertySettable(1, &address, &settable);
  api.RemovePropertyListener(1, &address, nullptr, nullptr);
  api.UnitGetProperty(nullptr, 0, 0, 0, nullptr, nullptr);
  api.UnitSetProperty(nullptr, 0, 0, 0, nullptr, 0);
  api.UnitInitialize(nullptr);
  api.UnitUninitialize(nullptr);
  api.OutputUnitStop(nullptr);
  AudioComponentInstance instance = nullptr;
  api.ComponentInstanceNew(nullptr, &instance);
  api.ComponentInstanceDispose(nullptr);
  api.HardwareUnload();
  const std::vector<std::string> expected = {"HasProperty",
                                             "GetPropertyData",
                                             "SetPropertyData",
                                             "AddPropertyListener",
                                             "OutputUnitStart",
                                             "UnitRender",
                                             "ComponentFindNext",
                                             "GetPropertyDataSize",
                                             "IsPropertySettable",
                                             "RemovePropertyListener",
                                             "UnitGetProperty",
                                             "UnitSetProperty",
                                             "UnitInitialize",
                                             "UnitUninitialize",
                                             "OutputUnitStop",
                                             "ComponentInstanceNew",
                                             "ComponentInstanceDispose",
                                             "HardwareUnload"};
  EXPECT_EQ(expected, backend.calls);
}

// Without a backend nothing pretends to work.
TEST(CoreAudioApiTest, UnreachableSoundServerRefusesEveryCall) {
  PulseCoreAudioHal unreachable("unix:/nonexistent/vexo/native");
  InstalledBackend installed(&unreachable);
  CoreAudioApi api;
  const AudioObjectPropertyAddress address = {
      CoreAudioFourCC("dev#"), kAudioObjectPropertyScopeGlobal, 0};
  UInt32 size = 4;
  UInt32 value = 0;
  EXPECT_FALSE(api.HasProperty(1, &address));
  EXPECT_EQ(kAudioHardwareNotRunningError,
            api.GetPropertyData(1, &address, 0, nullptr, &size, &value));
  EXPECT_EQ(kAudioHardwareNotRunningError,
            api.GetPropertyDataSize(1, &address, 0, nullptr, &size));
  EXPECT_EQ(kAudioHardwareNotRunningError,
            api.AddPropertyListener(
                1, &address,
                [](AudioObjectID, UInt32, const AudioObjectPropertyAddress*,
                   void*) -> OSStatus { return 0; },
                nullptr));
  EXPECT_EQ(kAudioHardwareBadObjectError, api.OutputUnitStart(nullptr));
  EXPECT_EQ(nullptr, api.ComponentFindNext(nullptr, nullptr));
}

struct SinkEvent {
  int32_t key;
  int32_t value;
  std::unique_ptr<nbr::NBRMessage> message;
};

class EventSink : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t value,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    events.push_back({key, value, std::move(message)});
  }
  std::vector<std::pair<int32_t, int32_t>> keys_and_values() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& e : events)
      out.emplace_back(e.key, e.value);
    return out;
  }
  std::vector<SinkEvent> events;
};

TEST(CoreAudioApiReporterTest, ReportCarriesEveryField) {
  EventSink sink;
  CoreAudioApiReporter reporter(true, &sink);
  reporter.report_api_event(rtc::Location("f", "audio_record_au_mac.cc", 321),
                            -10875, kCoreAudioStepInit, -13,
                            "init->AudioUnitInitialize", "detail", 0, "73",
                            "Built-in Microphone");
  ASSERT_EQ(2u, sink.events.size());
  const nbr::NBRMessage& m = *sink.events[0].message;
  EXPECT_EQ(2106, m.type());
  const auto& f = m.fields();
  EXPECT_EQ(1, f.get_int(2013));
  EXPECT_EQ("audio_record_au_mac.cc:321", f.get_text(2100));
  EXPECT_EQ(-10875, f.get_int(2101));
  EXPECT_EQ(3, f.get_int(2102));
  EXPECT_EQ("init->AudioUnitInitialize", f.get_text(2103));
  EXPECT_EQ("detail", f.get_text(2104));
  EXPECT_EQ("kAudioUnitErr_FailedInitialization", f.get_text(2105));
  EXPECT_EQ(1, f.get_int64(2107));  // 0 ms is raised to 1
  EXPECT_EQ("73", f.get_text(2011));
  EXPECT_EQ("Built-in Microphone", f.get_text(2012));
  EXPECT_EQ(2107, sink.events[1].message->type());
  EXPECT_TRUE(sink.events[1].message->fields().values().empty());
}

TEST(CoreAudioApiReporterTest, StartAndStopEventsFollowStepAndResult) {
  const struct {
    bool capture;
    int32_t step;
    int32_t result;
    std::vector<std::pair<int32_t, int32_t>> expected;
  } cases[] = {
      {true, kCoreAudioStepStart, 0, {{5200, 0}, {1100, 0}}},
      {false, kCoreAudioStepStart, -14, {{5200, -14}, {1200, -14}}},
      {true, kCoreAudioStepInit, 0, {{5200, 0}}},
      {false, kCoreAudioStepInit, -13, {{5200, -13}, {1200, -13}}},
      {true, kCoreAudioStepStop, 0, {{5200, 0}, {1103, 0}}},
      {false, kCoreAudioStepStop, 0, {{5200, 0}, {1203, 0}}},
      {true, kCoreAudioStepStop, -10, {{5200, -10}}},
      {true, kCoreAudioStepStartRequested, 0, {{5200, 0}}},
      {false, kCoreAudioStepRunning, -23, {{5200, -23}}},
  };
  for (const auto& c : cases) {
    EventSink sink;
    CoreAudioApiReporter reporter(c.capture, &sink);
    reporter.report_api_event(RTC_FROM_HERE, 0, c.step, c.result, "api", "", 5,
                              "1", "dev");
    EXPECT_EQ(c.expected, sink.keys_and_values())
        << c.capture << " step " << c.step << " result " << c.result;
    EXPECT_EQ(5, sink.events[0].message->fields().get_int64(2107));
    EXPECT_EQ(c.capture ? 1 : 0,
              sink.events[0].message->fields().get_int(2013));
  }
}

TEST(CoreAudioApiReporterTest, TraceBracketsACall) {
  EventSink sink;
  CoreAudioApiReporter reporter(false, &sink);
  reporter.trace_api_call(kCoreAudioStepStart, "start", "AudioOutputUnitStart",
                          true, "Speakers");
  reporter.trace_api_call(kCoreAudioStepStart, "start", "AudioOutputUnitStart",
                          false, "Speakers");
  ASSERT_EQ(2u, sink.events.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(5500, sink.events[i].key);
    EXPECT_EQ(0, sink.events[i].value);
    const nbr::NBRMessage& m = *sink.events[i].message;
    EXPECT_EQ(2500, m.type());
    EXPECT_EQ(0, m.fields().get_int(2013));
    EXPECT_EQ(4, m.fields().get_int(2102));
    EXPECT_EQ("Speakers", m.fields().get_text(2012));
    EXPECT_EQ("start", m.fields().get_text(2150));
    EXPECT_EQ("AudioOutputUnitStart", m.fields().get_text(2151));
    EXPECT_EQ(i == 0, m.fields().get_bool(2152));
    EXPECT_GT(m.fields().get_int64(2153).value_or(0), 0);
    EXPECT_TRUE(m.fields().get_int64(7).has_value());
  }
}

TEST(CoreAudioApiReporterTest, NoSinkSendsNothing) {
  auto calls = [](CoreAudioApiReporter& reporter) {
    reporter.report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, 0, "a", "",
                              1, "1", "d");
    reporter.trace_api_call(kCoreAudioStepStop, "stop", "AudioOutputUnitStop",
                            true, "d");
  };
  // With a sink the calls are reported...
  EventSink sink;
  CoreAudioApiReporter reporting(true, &sink);
  calls(reporting);
  const size_t reported = sink.events.size();
  ASSERT_GT(reported, 0u);
  // ...without one they go nowhere, not to another reporter's sink either.
  CoreAudioApiReporter reporter(true, nullptr);
  calls(reporter);
  EXPECT_EQ(reported, sink.events.size());
  // A device made without a sink still reports and keeps its API.
  AudioRecordAUMac record(nullptr, nullptr, std::shared_ptr<CoreAudioApi>());
  record.report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, 0, "start", "",
                          3);
  EXPECT_NE(nullptr, record.core_audio_api());
  EXPECT_EQ(reported, sink.events.size());
}

// Each AudioUnit device reports under its own type and start/stop codes,
// with its current device id in decimal.
TEST(CoreAudioApiReporterTest, DevicesReportUnderTheirOwnType) {
  EventSink sink;
  AudioRecordAUMac record(nullptr, &sink, std::shared_ptr<CoreAudioApi>());
  AudioRenderAUMac render(nullptr, &sink, std::shared_ptr<CoreAudioApi>());
  EXPECT_NE(nullptr, record.core_audio_api());
  EXPECT_NE(record.core_audio_api(), render.core_audio_api());
  record.report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStart, 0, "start", "",
                          3);
  render.report_api_event(RTC_FROM_HERE, 0, kCoreAudioStepStop, 0, "stop", "",
                          3);
  render.trace_api_call(kCoreAudioStepStop, "stop", "AudioOutputUnitStop",
                        true);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {5200, 0}, {1100, 0}, {5200, 0}, {1203, 0}, {5500, 0}};
  EXPECT_EQ(expected, sink.keys_and_values());
  EXPECT_EQ(1, sink.events[0].message->fields().get_int(2013));
  EXPECT_EQ("0", sink.events[0].message->fields().get_text(2011));
  EXPECT_EQ(0, sink.events[2].message->fields().get_int(2013));
  EXPECT_EQ(0, sink.events[4].message->fields().get_int(2013));
}

}  // namespace
}  // namespace vexo
