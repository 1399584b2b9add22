// Every document the library writes is read back by Python's json module,
// which must find it compact, with keys in ascending order.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "effects/music_dsp/core/json_utilities.h"
#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"

namespace Melodan::VuzezAVO::Core {
namespace {

constexpr const char* kOracleScript = R"(
import json, sys
ok = True
for line in open(sys.argv[1], encoding="utf-8"):
    text = line.rstrip("\n")
    value = json.loads(text)
    again = json.dumps(value, separators=(",", ":"), sort_keys=True,
                       ensure_ascii=False)
    if again != text:
        print("not compact and sorted:", text)
        ok = False
print("checked")
sys.exit(0 if ok else 1)
)";

TEST(StateDocumentsOracleTest, PythonReadsEveryWrittenDocument) {
  if (access("/usr/bin/python3", X_OK) != 0) {
    FAIL() << "/usr/bin/python3 is missing (scripts/install_deps.sh)";
  }
  using Processors::AudioBusesBuilder;
  using Processors::AudioBusKind;
  const Processors::AudioBuses buses =
      AudioBusesBuilder()
          .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
          .addInputBus("Sidechain Input \xc3\xa9", AudioBusKind::AuxMono)
          .addOutputBus("Main Output", AudioBusKind::MainStereo)
          .createAudioBuses();
  StateTransformList list;
  addStateTransform(list, "13.0.0",
                    StateTransforms::updateNonParametersFormatToV13());
  const std::string old =
      R"({"z":"1","a":{"y":"0.1","b":["true","x"]},"parameters":{"g":"2"}})";
  const StateData upgraded =
      applyStateTransformsToOctets(list, StateData(old.begin(), old.end()));
  const std::vector<std::string> documents = {
      jsonToText(Processors::writeAudioBusesDocument(buses)),
      Processors::writeAudioBusesList(buses.getDescription()),
      jsonToText(Processors::writeAudioBusesConfiguration(
          buses.getActiveConfiguration())),
      std::string(upgraded.begin(), upgraded.end()),
      jsonToText(nlohmann::json()),
  };
  std::string folder_buffer =
      vexo_test::TempRoot() + "/music_dsp_oracle_XXXXXX";
  char* folder = folder_buffer.data();
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string script = std::string(folder) + "/oracle.py";
  const std::string input = std::string(folder) + "/documents.txt";
  std::ofstream(script) << kOracleScript;
  {
    std::ofstream out(input);
    for (const std::string& document : documents) {
      out << document << "\n";
    }
  }
  const std::string command =
      "/usr/bin/python3 '" + script + "' '" + input + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[256];
  while (fgets(chunk, sizeof(chunk), pipe) != nullptr) {
    output += chunk;
  }
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("checked"), std::string::npos) << output;
  const std::string cleanup = std::string("rm -rf '") + folder + "'";
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Core
