#include "effects/peltra_interface/src/capi/peltra_core.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace peltra {
namespace {

// A container around one mono gain node at 0 dB: output equals input.
constexpr const char* kThroughGraph =
    R"({"node_id":"unknown","node_type":"graph_container_node",)"
    R"("version":"13.0.0","nodes":[{"node_id":"0_gain",)"
    R"("node_type":"processor_node","version":"13.0.0",)"
    R"("processor_name":"Gain","processor_state":{"parameters":)"
    R"({"Gain dB":0},"version":"13.0.0"},)"
    R"("processor_audio_buses_configuration":{"inputs":[)"
    R"({"audio_channels_layout":"Mono","is_active":true}],"outputs":[)"
    R"({"audio_channels_layout":"Mono","is_active":true}]}}],)"
    R"("connections":null,"ports":[{"port_index":0,"port_direction":)"
    R"("input","port_type":"audio","internal_node_id":"0_gain",)"
    R"("internal_node_port_index":0},{"port_index":0,"port_direction":)"
    R"("output","port_type":"audio","internal_node_id":"0_gain",)"
    R"("internal_node_port_index":0}]})";

// Log lines that reached the callback, with their levels.
std::mutex g_core_log_mutex;
std::vector<std::pair<std::string, int32_t>> g_core_log_lines;

void RecordCoreLogLine(const char* line, int32_t level) {
  std::lock_guard<std::mutex> lock(g_core_log_mutex);
  g_core_log_lines.emplace_back(line, level);
}

std::vector<std::pair<std::string, int32_t>> TakeCoreLogLines() {
  std::lock_guard<std::mutex> lock(g_core_log_mutex);
  return std::exchange(g_core_log_lines, {});
}

bool Logged(const std::vector<std::pair<std::string, int32_t>>& lines,
            const std::string& text,
            int32_t level) {
  for (const auto& [line, line_level] : lines) {
    if (line.find(text) != std::string::npos && line_level == level)
      return true;
  }
  return false;
}

class PeltraCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PeltraCoreSetLogCallback(&RecordCoreLogLine);
    TakeCoreLogLines();
  }
  void TearDown() override { PeltraCoreSetLogCallback(nullptr); }
};

PeltraCoreHandle MakeGraph(const char* text, int32_t* result) {
  PeltraCoreHandle handle = nullptr;
  PeltraCoreGraphSource source{text, 0, nullptr};
  *result =
      PeltraCoreCreateHandleByIdentify(&handle, kPeltraIdentifyGraph, &source);
  return handle;
}

PeltraCoreProperty Prepare(PeltraCorePrepareSettings* settings) {
  return PeltraCoreProperty{kPeltraCoreTagPrepareSettings,
                            PeltraCorePropertyId_Prepare, 0, settings,
                            sizeof(*settings)};
}

// A caller-owned mono block of `frames` samples.
struct MonoBlock {
  explicit MonoBlock(int frames, float fill = 0.0f)
      : samples(static_cast<size_t>(frames), fill),
        pointer(samples.data()),
        buffer{1, static_cast<uint32_t>(frames), 0, &pointer},
        block{kPeltraCoreBlockAudioBuffer, 1, &buffer} {}
  std::vector<float> samples;
  float* pointer;
  PeltraCoreAudioBuffer buffer;
  PeltraCoreBlock block;
};

TEST_F(PeltraCoreTest, GraphTextsAreCheckedAndBadOnesRefused) {
  const char* refused[] = {
      "",
      "{",
      "[]",
      R"({"node_id":"x"})",
      R"({"node_id":"x","node_type":"processor_node"})",
      R"({"node_id":"x","node_type":"graph_container_node"})",
      R"({"node_id":"x","node_type":"mystery_node","nodes":[]})",
      R"({"node_id":"x","node_type":"graph_container_node","nodes":[{}]})",
      R"({"node_id":"x","node_type":"graph_container_node","nodes":[],)"
      R"("connections":7})",
  };
  for (const char* text : refused) {
    int32_t result = 0;
    EXPECT_EQ(MakeGraph(text, &result), nullptr) << text;
    EXPECT_EQ(result, kPeltraCoreErrorGraphText) << text;
  }
  int32_t result = -1;
  PeltraCoreHandle handle = MakeGraph(kThroughGraph, &result);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(PeltraCoreDestroyHandle(handle), 0);
}

TEST_F(PeltraCoreTest, IdentifyTable) {
  PeltraCoreExtractorSettings settings{48000, 1};
  PeltraCoreGraphSource graph{kThroughGraph, 0, nullptr};
  struct Case {
    int32_t identify;
    const void* init;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {112, "x", kPeltraCoreErrorUnsupported},
      {2, "x", kPeltraCoreErrorUnsupported},
      {150, "x", kPeltraCoreErrorUnsupported},
      {212, &settings, kPeltraCoreErrorUnsupported},
      {-1, "x", kPeltraCoreErrorUnsupported},
      {104, nullptr, kPeltraCoreErrorProcessorCreation},
      {113, nullptr, kPeltraCoreErrorProcessorCreation},
      {100, nullptr, kPeltraCoreErrorMissingOrInvalid},
      {100, "NoSuchProcessor", kPeltraCoreErrorProcessorCreation},
      {0, nullptr, kPeltraCoreErrorMissingOrInvalid},
      {1, nullptr, kPeltraCoreErrorMissingOrInvalid},
      {200, nullptr, kPeltraCoreErrorMissingOrInvalid},
      {205, &settings, kPeltraCoreErrorExtractorCreation},
      {1, &graph, kPeltraCoreErrorGraphFile},  // the text names no file
      {0, &graph, 0},
      {100, "GainAndPan", 0},
      {101, nullptr, 0},
      {107, nullptr, 0},
      {200, &settings, 0},
  };
  for (const Case& c : cases) {
    PeltraCoreHandle handle = reinterpret_cast<PeltraCoreHandle>(0x1);
    EXPECT_EQ(PeltraCoreCreateHandleByIdentify(&handle, c.identify, c.init),
              c.expected)
        << c.identify;
    EXPECT_EQ(handle == nullptr, c.expected != 0) << c.identify;
    EXPECT_EQ(PeltraCoreDestroyHandle(handle), 0);
    const auto lines = TakeCoreLogLines();
    EXPECT_TRUE(
        Logged(lines, "create handle by " + std::to_string(c.identify), 128))
        << c.identify;
  }
  EXPECT_EQ(PeltraCoreCreateHandleByIdentify(nullptr, 0, &graph),
            kPeltraCoreErrorMissingOrInvalid);
}

TEST_F(PeltraCoreTest, MissingInitIsLoggedAsError) {
  PeltraCoreHandle handle = nullptr;
  PeltraCoreCreateHandleByIdentify(&handle, 0, nullptr);
  PeltraCoreCreateHandleByIdentify(&handle, 1, nullptr);
  PeltraCoreCreateHandleByIdentify(&handle, 200, nullptr);
  const auto lines = TakeCoreLogLines();
  EXPECT_TRUE(Logged(lines,
                     "create contextWithString need input, numpaths and "
                     "resourcepaths",
                     16));
  EXPECT_TRUE(Logged(lines,
                     "create contextWithFileName need input, numpaths and "
                     "resourcepaths",
                     16));
  EXPECT_TRUE(
      Logged(lines, "create extractor need channel and sample rate", 16));
}

TEST_F(PeltraCoreTest, PropertyCodeTable) {
  int32_t result = 0;
  PeltraCoreHandle graph = MakeGraph(kThroughGraph, &result);
  PeltraCoreHandle extractor = nullptr;
  PeltraCoreExtractorSettings settings{48000, 1};
  ASSERT_EQ(PeltraCoreCreateHandleByIdentify(&extractor, 200, &settings), 0);
  PeltraCorePrepareSettings prepare{48000, 480};
  PeltraCoreProperty property = Prepare(&prepare);

  struct Case {
    PeltraCoreHandle handle;
    int32_t id;
    int32_t expected;
  };
  const std::vector<Case> sets = {
      {nullptr, 100, kPeltraCoreErrorMissingOrInvalid},
      {graph, 42, kPeltraCoreErrorUnsupported},
      {graph, 600, kPeltraCoreErrorUnsupported},
      {graph, 601, kPeltraCoreErrorUnsupported},
      {graph, 700, kPeltraCoreErrorUnsupported},
      {graph, 1001, kPeltraCoreErrorUnsupported},
      {extractor, 100, kPeltraCoreErrorUnsupported},
      {extractor, 1000, kPeltraCoreErrorUnsupported},
      {extractor, 1003, kPeltraCoreErrorUnsupported},
      {extractor, 700, kPeltraCoreErrorUnsupported},
      {extractor, 601, kPeltraCoreErrorMissingOrInvalid},  // not type 251
      {graph, 1000, 0},
      {graph, 100, 0},
  };
  for (const Case& c : sets) {
    EXPECT_EQ(PeltraCoreSetPropertyById(c.handle, c.id, &property), c.expected)
        << c.id;
  }
  EXPECT_EQ(PeltraCoreSetPropertyById(graph, 100, nullptr),
            kPeltraCoreErrorMissingOrInvalid);

  PeltraCoreProperty filled{0, 0, 0, nullptr, 0};
  EXPECT_EQ(PeltraCoreGetPropertyById(nullptr, 400, &filled),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(filled.data, nullptr);
  EXPECT_EQ(PeltraCoreGetPropertyById(graph, 400, &filled),
            kPeltraCoreErrorUnsupported);
  TakeCoreLogLines();
  EXPECT_EQ(PeltraCoreGetPropertyById(extractor, 401, &filled),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(
      Logged(TakeCoreLogLines(),
             "id: 401, not match PeltraCoreIdentify_Extractor_Loudness, "
             "pls check it",
             16));
  EXPECT_EQ(PeltraCoreGetPropertyById(extractor, 500, &filled), 0);
  EXPECT_EQ(filled.type, kPeltraCoreTagFeatureSet);
  EXPECT_EQ(filled.dataLength, 16u);
  EXPECT_EQ(static_cast<PeltraCoreFeatureSet*>(filled.data)->featureCount, 0);
  EXPECT_EQ(PeltraCorePropertyRelease(&filled), 0);
  EXPECT_EQ(filled.data, nullptr);
  EXPECT_EQ(PeltraCorePropertyRelease(&filled), 0);

  EXPECT_EQ(PeltraCoreProcess(nullptr, nullptr, nullptr),
            kPeltraCoreErrorUnsupported);
  EXPECT_EQ(PeltraCoreDestroyHandle(graph), 0);
  EXPECT_EQ(PeltraCoreDestroyHandle(extractor), 0);
}

TEST_F(PeltraCoreTest, GraphContextRendersItsGraph) {
  int32_t result = 0;
  PeltraCoreHandle handle = MakeGraph(kThroughGraph, &result);
  ASSERT_NE(handle, nullptr);
  MonoBlock in(480), out(480, 9.0f);
  for (int i = 0; i < 480; ++i)
    in.samples[i] = std::sin(i * 0.1f) * 0.5f;
  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &out.block),
            kPeltraCoreErrorNotPrepared);
  PeltraCorePrepareSettings prepare{48000, 480};
  PeltraCoreProperty property = Prepare(&prepare);
  ASSERT_EQ(PeltraCoreSetPropertyById(handle, 100, &property), 0);

  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &out.block), 0);
  EXPECT_EQ(in.samples, out.samples);
  PeltraCoreGraphSource bad{"{", 0, nullptr};
  PeltraCoreProperty swap{kPeltraCoreTagGraphSource, 1003, 0, &bad,
                          sizeof(bad)};
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, 1003, &swap),
            kPeltraCoreErrorGraphText);
  PeltraCoreGraphSource good{kThroughGraph, 0, nullptr};
  swap.data = &good;
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, 1003, &swap), 0);
  PeltraCoreGraphSource missing{"/nonexistent/graph.json", 0, nullptr};
  swap.data = &missing;
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, 1002, &swap),
            kPeltraCoreErrorGraphFile);

  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, nullptr),
            kPeltraCoreErrorMissingOrInvalid);
  MonoBlock short_out(100);
  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &short_out.block),
            kPeltraCoreErrorMissingOrInvalid);

  // The realtime entry checks its arguments and leaves the output alone.
  std::fill(out.samples.begin(), out.samples.end(), 3.0f);
  EXPECT_EQ(PeltraCoreProcessRealtime(handle, &in.block, &out.block), 0);
  EXPECT_EQ(out.samples[7], 3.0f);
  TakeCoreLogLines();
  EXPECT_EQ(PeltraCoreProcessRealtime(nullptr, &in.block, &out.block),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_TRUE(
      Logged(TakeCoreLogLines(), "handle is null or audio block invalid", 16));
  EXPECT_EQ(PeltraCoreDestroyHandle(handle), 0);
}

TEST_F(PeltraCoreTest, ProcessorContextRendersAndTakesSettings) {
  PeltraCoreHandle handle = nullptr;
  ASSERT_EQ(PeltraCoreCreateHandleByIdentify(&handle, 101, nullptr), 0);
  PeltraCorePrepareSettings prepare{48000, 480};
  PeltraCoreProperty property = Prepare(&prepare);
  ASSERT_EQ(PeltraCoreSetPropertyById(handle, 1000, &property), 0);
  const char* settings = R"({"parameters": {"Gain dB": -20}})";
  PeltraCoreProperty set{kPeltraCoreTagSettingsText, 1001, 0,
                         const_cast<char*>(settings),
                         static_cast<uint32_t>(std::strlen(settings) + 1)};
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, 1001, &set), 0);
  MonoBlock in(480, 0.5f), out(480);
  EXPECT_EQ(PeltraCoreProcess(handle, &in.block, &out.block), 0);
  EXPECT_NEAR(out.samples[100], 0.05f, 1e-4f);

  const char* refused = R"({"parameters": {"Gain dB": "loud"}})";
  set.data = const_cast<char*>(refused);
  set.dataLength = static_cast<uint32_t>(std::strlen(refused) + 1);
  EXPECT_EQ(PeltraCoreSetPropertyById(handle, 1001, &set),
            kPeltraCoreErrorSettingRefused);
  MonoBlock too_long(960);
  MonoBlock too_long_out(960);
  EXPECT_EQ(PeltraCoreProcess(handle, &too_long.block, &too_long_out.block),
            kPeltraCoreErrorMissingOrInvalid);
  EXPECT_EQ(PeltraCoreDestroyHandle(handle), 0);
}

TEST_F(PeltraCoreTest, ReleaseFunctionsFreeWhatTheInterfaceAllocates) {
  // A buffer object as the interface hands them out.
  auto* buffer = new PeltraCoreAudioBuffer{2, 16, 0, new float*[2]};
  buffer->channels[0] = new float[16];
  buffer->channels[1] = nullptr;
  PeltraCoreBlock block{kPeltraCoreBlockAudioBuffer, 1, buffer};
  EXPECT_EQ(PeltraCoreBlockRelease(&block), 0);
  EXPECT_EQ(block.data, nullptr);
  EXPECT_EQ(PeltraCoreBlockRelease(&block), 0);

  int aec_input = 0;
  PeltraCoreBlock aec{kPeltraCoreBlockAecInput, 1, &aec_input};
  EXPECT_EQ(PeltraCoreBlockRelease(&aec), 0);
  EXPECT_EQ(aec.data, nullptr);

  PeltraCoreBlock bytes{0, 1, new uint8_t[8]};
  EXPECT_EQ(PeltraCoreBlockRelease(&bytes), 0);

  PeltraCoreHandle extractor = nullptr;
  PeltraCoreExtractorSettings settings{48000, 1};
  ASSERT_EQ(PeltraCoreCreateHandleByIdentify(&extractor, 200, &settings), 0);
  PeltraCorePropertyList list{new PeltraCoreProperty[3](),
                              3 * sizeof(PeltraCoreProperty)};
  EXPECT_EQ(PeltraCoreGetPropertyById(extractor, 400, &list.items[0]), 0);
  EXPECT_EQ(PeltraCoreGetPropertyById(extractor, 500, &list.items[2]), 0);
  EXPECT_EQ(PeltraCorePropertyListRelease(&list), 0);
  EXPECT_EQ(list.items, nullptr);
  EXPECT_EQ(PeltraCoreDestroyHandle(extractor), 0);

  EXPECT_EQ(PeltraCoreReservedQuery(nullptr), 0);
  EXPECT_EQ(PeltraCoreReservedQuery(&settings), kPeltraCoreErrorUnsupported);
  EXPECT_EQ(PeltraCoreReservedHandleQuery(nullptr),
            kPeltraCoreErrorMissingOrInvalid);
}

void HostInterruptHandler(int) {}

bool SameHandler(const struct sigaction& a, const struct sigaction& b) {
  return a.sa_handler == b.sa_handler && a.sa_flags == b.sa_flags;
}

TEST(PeltraCoreLogTest, CallbackIsTheOnlyOutputAndNoSignalIsTaken) {
  // The host's own Ctrl-C handler must survive.
  struct sigaction host = {};
  host.sa_handler = &HostInterruptHandler;
  struct sigaction previous_interrupt;
  ASSERT_EQ(sigaction(SIGINT, &host, &previous_interrupt), 0);
  const int signals[] = {SIGFPE, SIGILL, SIGSEGV, SIGINT, SIGABRT};
  std::vector<struct sigaction> before(std::size(signals));
  for (size_t i = 0; i < std::size(signals); ++i)
    ASSERT_EQ(sigaction(signals[i], nullptr, &before[i]), 0);

  char folder_before[4096];
  ASSERT_NE(getcwd(folder_before, sizeof(folder_before)), nullptr);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PeltraCoreSetLogCallback(&RecordCoreLogLine), 0);
  TakeCoreLogLines();
  PeltraCoreHandle handle = nullptr;
  PeltraCoreCreateHandleByIdentify(&handle, 2, "x");
  PeltraCoreCreateHandleByIdentify(&handle, 0, nullptr);
  const auto lines = TakeCoreLogLines();
  EXPECT_EQ(PeltraCoreSetLogCallback(nullptr), 0);
  PeltraCoreCreateHandleByIdentify(&handle, 2, "x");
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_TRUE(Logged(lines, "create handle by 2", 128));
  EXPECT_TRUE(Logged(lines, "create contextWithString need input", 16));
  EXPECT_TRUE(TakeCoreLogLines().empty());  // removed callback: dropped
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_NE(access("logs", F_OK), 0);
  EXPECT_NE(access("myeasylog.log", F_OK), 0);

  for (size_t i = 0; i < std::size(signals); ++i) {
    struct sigaction after;
    ASSERT_EQ(sigaction(signals[i], nullptr, &after), 0);
    EXPECT_TRUE(SameHandler(before[i], after)) << signals[i];
  }
  sigaction(SIGINT, &previous_interrupt, nullptr);
}

}  // namespace
}  // namespace peltra
