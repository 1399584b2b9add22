#include "media_engine/pipelines/nbr_probe_pipeline_impl.h"

#include <gtest/gtest.h>

#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/transport/nbr_net_transport_node.h"
#include "media_engine/transport/rtp_transport.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

// A probe transport around a plain RTP transport.
class RtpProbeTransport : public NBRProbeTransport {
 public:
  vexo::RtpTransport* rtp_transport() const override { return &rtp_transport_; }

 private:
  mutable vexo::RtpTransport rtp_transport_{true};
};

class CountingTransportFactory : public NBRProbeTransportFactory {
 public:
  explicit CountingTransportFactory(bool makes) : makes_(makes) {}
  std::unique_ptr<NBRProbeTransport> create(void*, bool flag) override {
    ++created;
    last_flag = flag;
    return makes_ ? std::make_unique<RtpProbeTransport>() : nullptr;
  }
  int created = 0;
  bool last_flag = false;

 private:
  bool makes_;
};

class ProbePipelineTest : public ::testing::Test {
 protected:
  std::unique_ptr<NBRProbePipelineImpl> Make(bool uplink,
                                             bool downlink,
                                             bool makes_transport = true) {
    factory_ = std::make_shared<CountingTransportFactory>(makes_transport);
    NBRProbeConfig config;
    config.transport_flag = true;
    config.uplink_probe = uplink;
    config.uplink_start_rate = 300;
    config.downlink_probe = downlink;
    config.transport_factory = factory_;
    return std::make_unique<NBRProbePipelineImpl>(
        &env_.registry, &env_.context, "probe_pipeline", &probe_manager_,
        nullptr, nullptr, nullptr, config);
  }
  void SendResult(uint32_t id) {
    NBRMessage message(1021);
    message.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(id));
    probe_manager_.dispatch(message);
  }

  test::PipelineEnv env_;
  NBRMessageManager probe_manager_;
  std::shared_ptr<CountingTransportFactory> factory_;
};

TEST_F(ProbePipelineTest, UplinkAndDownlinkTask) {
  auto probe = Make(true, true);
  NBRNetTransportPipeline* transport = probe->transport_pipeline();
  ASSERT_NE(nullptr, transport);
  EXPECT_EQ("probe_net_transport_pipeline", transport->name());
  int calls = 0;
  int32_t seen_rtt = 0;
  ASSERT_EQ(0, probe->start_probe([&](int32_t, int32_t, int32_t rtt, double,
                                      int32_t, int32_t) {
    ++calls;
    seen_rtt = rtt;
  }));
  EXPECT_TRUE(factory_->last_flag);
  EXPECT_EQ((std::vector<uint32_t>{43981, 43982}), probe->registered_ids());
  EXPECT_EQ(1u, NBRCountInputPorts(transport->send_side_controller(), 43981));
  ASSERT_NE(nullptr, transport->remote_controller(43982));
  EXPECT_TRUE(transport->remote_controller(43982)->output_ports()[0]->active());
  EXPECT_EQ(100, env_.context.probe_value);
  auto* ntra = dynamic_cast<NBRNetTransportNode*>(transport->transport_node());
  EXPECT_NE(nullptr, ntra->rtp_transport(43981));
  NBRNetworkContext* send = env_.context.find_network_context(43981);
  ASSERT_NE(nullptr, send);
  EXPECT_EQ((std::vector<uint32_t>{1638}), send->ssrc_list);
  EXPECT_EQ(2182u, env_.context.find_network_context(43982)->remote_ssrc);

  env_.context.find_network_statistics(43981)->uplink_rtt_ms = 42;
  SendResult(43981);
  EXPECT_EQ(1, calls);
  EXPECT_EQ(42, seen_rtt);
  // A pipeline id without statistics is consumed without a callback.
  EXPECT_TRUE(probe->message_handler([] {
    NBRMessage m(1021);
    m.fields().set(kFieldPipelineId, NbrMessageValue::FromUint32(5));
    return m;
  }()));
  EXPECT_EQ(1, calls);

  EXPECT_EQ(0, probe->stop_probe());
  EXPECT_EQ(nullptr, env_.context.find_network_context(43981));
  EXPECT_EQ(nullptr, transport->remote_controller(43982));
  EXPECT_EQ(0u, NBRCountInputPorts(transport->send_side_controller(), 43981));
  SendResult(43981);
  EXPECT_EQ(1, calls);
}

TEST_F(ProbePipelineTest, DownlinkOnly) {
  auto probe = Make(false, true);
  ASSERT_EQ(0, probe->start_probe(nullptr));
  EXPECT_EQ((std::vector<uint32_t>{43982}), probe->registered_ids());
  EXPECT_TRUE(probe->transport_pipeline()
                  ->send_side_controller()
                  ->input_ports()
                  .empty());
}

TEST_F(ProbePipelineTest, Refusals) {
  auto probe = Make(true, false);
  test::LogCapture log;
  EXPECT_EQ(kProbeRefused, probe->stop_probe());
  EXPECT_TRUE(
      log.Contains("pipeline_probe:stop There is no probe task running here!"));
  int first = 0;
  ASSERT_EQ(0, probe->start_probe([&](int32_t, int32_t, int32_t, double,
                                      int32_t, int32_t) { ++first; }));
  EXPECT_EQ(kProbeRefused, probe->start_probe(nullptr));
  EXPECT_TRUE(log.Contains("There is already a probe task running here "));
  env_.context.find_network_statistics(43981);
  SendResult(43981);
  EXPECT_EQ(1, first);  // the first callback stays
  EXPECT_EQ(0, probe->stop_probe());
  // A second task on the same pipeline is refused: the factory is gone.
  EXPECT_EQ(kProbeRefused, probe->start_probe(nullptr));
  EXPECT_EQ(1, factory_->created);
  EXPECT_TRUE(probe->registered_ids().empty());
}

TEST_F(ProbePipelineTest, FactoryWithoutTransportRegistersNothing) {
  auto probe = Make(true, true, false);
  EXPECT_EQ(kProbeRefused, probe->start_probe(nullptr));
  EXPECT_TRUE(probe->registered_ids().empty());
  EXPECT_EQ(nullptr, env_.context.find_network_context(43981));
  EXPECT_EQ(kProbeRefused, probe->stop_probe());
}

TEST_F(ProbePipelineTest, MessageWithoutPipelineIdIsNotConsumed) {
  auto probe = Make(true, false);
  test::LogCapture log;
  EXPECT_FALSE(probe->message_handler(NBRMessage(1021)));
  EXPECT_TRUE(log.Contains("audio_pipeline_id not set."));
  EXPECT_FALSE(probe->message_handler(NBRMessage(1020)));
}

}  // namespace
}  // namespace nbr
