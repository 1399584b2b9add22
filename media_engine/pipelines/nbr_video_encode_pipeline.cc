#include "media_engine/pipelines/nbr_video_encode_pipeline.h"

#include <utility>

#include "base/rtc/logging.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/pipelines/nbr_video_tee.h"
#include "media_engine/transport/nbr_net_stage_nodes.h"

namespace nbr {

namespace {

NBRPortParams EncodeInt32Param(uint32_t key, int32_t value) {
  NBRPortParams params;
  params[key] = NbrMessageValue::FromInt32(value);
  return params;
}

void ConnectPush(NBRNode* from,
                 const NBRPortParams& out_params,
                 NBRNode* to,
                 const NBRPortParams& in_params) {
  if (from && to)
    NBRNode::connect(from, out_params, to, in_params, kLinkPush);
}

}  // namespace

// ------------------------------------------------------------- PVFP

NBRVideoPreEncodeComposite::NBRVideoPreEncodeComposite(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    NBRVideoEncodePipeline* pipeline,
    std::shared_ptr<NBRVideoEncodePipelineConfig> config)
    : NBRCompositeNode(registry, context, "PVFP"), config_(std::move(config)) {
  auto tee = std::make_unique<NBRVideoTeeNode>();
  tee->set_name(NBRNodeName("VSTP", config_->id()));
  input_ = output_ = tee.get();
  add_child(std::move(tee));
  set_pipeline(pipeline);
}

NBRVideoPreEncodeComposite::~NBRVideoPreEncodeComposite() {
  input_ = output_ = nullptr;
}

// ------------------------------------------------------------- branches

NBRVideoSendBranch::NBRVideoSendBranch(NBRNodeFactoryRegistry* registry,
                                       NBRVideoEncodePipeline* pipeline,
                                       uint32_t stream_index,
                                       int32_t mode)
    : registry_(registry),
      pipeline_(pipeline),
      stream_index_(stream_index),
      mode_(mode) {}

NBRVideoSendBranch::~NBRVideoSendBranch() {
  SetStates({fec_generator_.get(), packetizer_.get(), encryption_.get()},
            kNull);
  fec_generator_.reset();
  packetizer_.reset();
  encryption_.reset();
}

std::unique_ptr<NBRNode> NBRVideoSendBranch::MakeNode(const std::string& name,
                                                      const char* factory_name,
                                                      void* settings) {
  NBRNodeFactory* factory = registry_ ? registry_->find(factory_name) : nullptr;
  std::unique_ptr<NBRNode> node;
  if (!factory) {
    RTC_LOG(LS_ERROR) << "cannot find node factory for name: " << factory_name;
  } else {
    node = factory->create(settings);
  }
  if (!node) {
    // The pipeline is incomplete without it: its builder refuses it.
    if (pipeline_)
      pipeline_->note_missing_node(factory_name);
    return nullptr;
  }
  node->set_name(name);
  node->set_pipeline(pipeline_);
  return node;
}

void NBRVideoSendBranch::SetStates(const std::vector<NBRNode*>& nodes,
                                   int32_t state) {
  for (NBRNode* node : nodes) {
    if (node)
      node->set_state(state);
  }
}

void NBRVideoSendBranch::build(const NBRVideoEncodePipelineConfig& config) {
  const uint32_t id = config.id();
  if (config.encryption_type != 0) {
    NBRNetEncryptionSettings settings;
    settings.key = config.encryption_key;
    settings.encryption_type = config.encryption_type;
    settings.custom_handler = config.custom_encryption_handler;
    settings.encrypt = true;
    encryption_ = MakeNode("NEnc", "net_encryption", &settings);
  }
  {
    NBRPacketPacketizerSettings settings;
    settings.stream_index = stream_index_;
    packetizer_ = MakeNode(NBRNodeName("NPP", id, stream_index_),
                           "packet_packetizer", &settings);
  }
  {
    NBRNetFecGeneratorSettings settings;
    settings.stream_index = stream_index_;
    fec_generator_ = MakeNode(NBRNodeName("NFG", id, stream_index_),
                              "net_fec_generator", &settings);
  }
  link_nodes();
}

void NBRVideoSendBranch::link_nodes() {
  ConnectPush(encryption_.get(), {}, packetizer_.get(), {});
  ConnectPush(packetizer_.get(), {}, fec_generator_.get(), {});
}

NBRNode* NBRVideoSendBranch::send_input_node() const {
  return encryption_ ? encryption_.get() : packetizer_.get();
}

NBRNode* NBRVideoSendBranch::input_node() const {
  return send_input_node();
}

void NBRVideoSendBranch::set_state(int32_t state) {
  SetStates({encryption_.get(), packetizer_.get(), fec_generator_.get()},
            state);
}

NBRVideoEncodeBranch::NBRVideoEncodeBranch(NBRNodeFactoryRegistry* registry,
                                           NBRVideoEncodePipeline* pipeline,
                                           uint32_t stream_index,
                                           int32_t mode,
                                           bool psnr)
    : NBRVideoSendBranch(registry, pipeline, stream_index, mode), psnr_(psnr) {}

NBRVideoEncodeBranch::~NBRVideoEncodeBranch() {
  SetStates({stream_output_.get(), tee_.get(), metric_tee_.get(), metric_.get(),
             encoder_.get()},
            kNull);
  stream_output_.reset();
  tee_.reset();
  metric_tee_.reset();
  metric_.reset();
  encoder_.reset();
}

void NBRVideoEncodeBranch::build(const NBRVideoEncodePipelineConfig& config) {
  NBRVideoSendBranch::build(config);
  const uint32_t id = config.id();
  {
    NBRVideoEncodeNodeSettings settings;
    settings.name = NBRNodeName("VEnc", id, stream_index_);
    settings.pipeline_id = id;
    settings.stream_index = stream_index_;
    settings.hw_video_context = config.hw_video_context;
    if (stream_index_ == 0 && (mode_ == 1 || mode_ == 4))
      settings.first_stream_attachment = config.first_stream_attachment;
    settings.encoder_context_value = config.encoder_context_value;
    settings.encryption_on = config.encryption_type != 0;
    settings.pass_through = false;
    encoder_ = MakeNode(settings.name, "video_encode", &settings);
  }
  {
    NBRVideoEncStreamOutputSettings settings;
    settings.name = NBRNodeName("VESO", id, stream_index_);
    settings.pipeline_id = id;
    settings.global_context = pipeline_ ? pipeline_->context() : nullptr;
    settings.stream_index = stream_index_;
    settings.media_transport_proxy = config.media_transport_proxy;
    stream_output_ =
        MakeNode(settings.name, "video_enc_stream_output", &settings);
  }
  if (psnr_) {
    NBRVideoMetricNodeSettings settings;
    settings.name = NBRNodeName("VMT", id, stream_index_);
    settings.pipeline_id = id;
    settings.stream_index = stream_index_;
    metric_ = MakeNode(settings.name, "video_metric", &settings);
    metric_tee_ = std::make_unique<NBRVideoMetricTeeNode>(id, stream_index_);
    metric_tee_->set_pipeline(pipeline_);
  }
  tee_ = std::make_unique<NBRVideoTeeNode>();
  tee_->set_name("VSTO");
  tee_->set_pipeline(pipeline_);

  if (psnr_) {
    ConnectPush(metric_tee_.get(), EncodeInt32Param(kPortKeyMetricTee, 2),
                encoder_.get(), {});
    ConnectPush(metric_tee_.get(), EncodeInt32Param(kPortKeyMetricTee, 3),
                metric_.get(), EncodeInt32Param(kPortKeyMetricInput, 4));
    ConnectPush(tee_.get(), {}, metric_.get(),
                EncodeInt32Param(kPortKeyMetricInput, 2));
  }
  ConnectPush(encoder_.get(), {}, tee_.get(), {});
  ConnectPush(tee_.get(), {}, stream_output_.get(), {});
  ConnectPush(tee_.get(), {}, send_input_node(), {});
}

NBRNode* NBRVideoEncodeBranch::input_node() const {
  return psnr_ ? metric_tee_.get() : encoder_.get();
}

void NBRVideoEncodeBranch::set_state(int32_t state) {
  SetStates({encoder_.get(), metric_.get(), metric_tee_.get(), tee_.get(),
             stream_output_.get(), encryption_.get(), packetizer_.get(),
             fec_generator_.get()},
            state);
}

NBRVideoPassThroughBranch::~NBRVideoPassThroughBranch() {
  SetStates({encoder_.get()}, kNull);
  encoder_.reset();
}

void NBRVideoPassThroughBranch::build(
    const NBRVideoEncodePipelineConfig& config) {
  NBRVideoSendBranch::build(config);
  NBRVideoEncodeNodeSettings settings;
  settings.name = NBRNodeName("VEncE", config.id(), stream_index_);
  settings.pipeline_id = config.id();
  settings.stream_index = stream_index_;
  settings.hw_video_context = config.hw_video_context;
  settings.pass_through = true;
  encoder_ = MakeNode(settings.name, "video_encode", &settings);
  ConnectPush(encoder_.get(), {}, send_input_node(), {});
}

NBRNode* NBRVideoPassThroughBranch::input_node() const {
  return encoder_.get();
}

void NBRVideoPassThroughBranch::set_state(int32_t state) {
  SetStates({encoder_.get(), encryption_.get(), packetizer_.get(),
             fec_generator_.get()},
            state);
}

// ------------------------------------------------------------- pipeline

NBRVideoEncodePipeline::NBRVideoEncodePipeline(
    NBRNodeFactoryRegistry* registry,
    NBRGlobalContext* context,
    const std::string& name,
    NBRMessageManager* message_manager,
    std::shared_ptr<NBRVideoEncodePipelineConfig> config)
    : NBRPipeline(registry, context, name, message_manager, config.get()),
      config_(std::move(config)) {
  const uint32_t id = config_->id();
  mode_ = config_->mode;
  stream_count_ = config_->stream_count;
  NBRVideoSendSubpipelineContext* send =
      context ? context->find_video_send_subpipeline_context(
                    static_cast<int32_t>(id))
              : nullptr;
  if (send)
    send->send_context = config_->send_context;

  if (mode_ != 2 && mode_ != 3 && context) {
    const bool screen = send && send->content_type == 1;
    const std::optional<bool>& source =
        screen ? context->screen_psnr_switch : context->psnr_switch;
    psnr_ = source.value_or(false);
    if (psnr_)
      RTC_LOG(LS_INFO) << "enable psnr calculation";
  }

  switch (mode_) {
    case 1:
    case 4:
      BuildMode1Or4();
      break;
    case 2:
      BuildMode2();
      break;
    case 3:
      BuildMode3();
      break;
    default:
      RTC_LOG(LS_ERROR) << "video encode pipeline mode not supported: "
                        << mode_;
      break;
  }
  set_pipeline(this);
}

NBRVideoEncodePipeline::~NBRVideoEncodePipeline() {
  config_.reset();
  while (!branches_.empty())
    branches_.pop_back();
  first_preanalysis_ = second_preanalysis_ = nullptr;
  pre_encode_ = nullptr;
  StopAndClearChildren();
}

std::unique_ptr<NBRVideoSendBranch>
NBRVideoEncodePipeline::MakeBranch(bool encode, uint32_t index, bool psnr) {
  std::unique_ptr<NBRVideoSendBranch> branch;
  if (encode) {
    branch = std::make_unique<NBRVideoEncodeBranch>(registry(), this, index,
                                                    mode_, psnr);
  } else {
    branch = std::make_unique<NBRVideoPassThroughBranch>(registry(), this,
                                                         index, mode_);
  }
  branch->build(*config_);
  return branch;
}

NBRVideoPreEncodeComposite* NBRVideoEncodePipeline::AddPreEncodeComposite() {
  auto composite = std::make_unique<NBRVideoPreEncodeComposite>(
      registry(), context(), this, config_);
  composite->set_media_transport_proxy(config_->media_transport_proxy);
  NBRVideoPreEncodeComposite* raw = composite.get();
  add_node(std::move(composite));
  return raw;
}

void NBRVideoEncodePipeline::BuildMode1Or4() {
  const uint32_t id = config_->id();
  VideoPreAnalysisParams settings;
  first_preanalysis_ =
      create_node(NBRNodeName("VPrA", id), "video_preanalysis", &settings);
  pre_encode_ = AddPreEncodeComposite();
  ConnectPush(first_preanalysis_, {}, pre_encode_->input_node(), {});
  for (int32_t i = 0; i < stream_count_; ++i) {
    const uint32_t index = static_cast<uint32_t>(i);
    std::unique_ptr<NBRVideoSendBranch> branch = MakeBranch(true, index, psnr_);
    NBRPortParams fan_out;
    fan_out[kPortKeyStreamIndex] = NbrMessageValue::FromUint32(index);
    ConnectPush(pre_encode_->output_node(), fan_out, branch->input_node(), {});
    if (i == 0 && mode_ == 4) {
      VideoPreAnalysisParams second;
      second_preanalysis_ =
          create_node(NBRNodeName("VPrA", id), "video_preanalysis", &second);
      NBRVideoEncodeNodeSettings encode;
      encode.name = NBRNodeName("VEncI", id, 0);
      encode.pipeline_id = id;
      NBRNode* intermediate = create_node(encode.name, "video_encode", &encode);
      ConnectPush(second_preanalysis_, {}, intermediate, {});
      ConnectPush(intermediate, {}, branch->send_input_node(), {});
    }
    branches_.push_back(std::move(branch));
  }
}

void NBRVideoEncodePipeline::BuildMode2() {
  const uint32_t id = config_->id();
  VideoPreAnalysisParams settings;
  first_preanalysis_ =
      create_node(NBRNodeName("VPrAE", id), "video_preanalysis", &settings);
  NBRNode* feeder = first_preanalysis_;
  if (stream_count_ >= 2) {
    auto tee = std::make_unique<NBRVideoTeeNode>();
    tee->set_name(NBRNodeName("VST", id));
    NBRNode* tee_raw = tee.get();
    add_node(std::move(tee));
    ConnectPush(first_preanalysis_, {}, tee_raw, {});
    NBRVideoExtStreamDecodeSettings decode;
    decode.pipeline_id = id;
    NBRNode* decoder = create_node(NBRNodeName("VeSD", id),
                                   "video_ext_stream_decode", &decode);
    ConnectPush(tee_raw, {}, decoder, {});
    pre_encode_ = AddPreEncodeComposite();
    ConnectPush(decoder, {}, pre_encode_->input_node(), {});
    feeder = tee_raw;
  }
  if (stream_count_ >= 1) {
    std::unique_ptr<NBRVideoSendBranch> first = MakeBranch(false, 0, false);
    ConnectPush(feeder, {}, first->input_node(), {});
    branches_.push_back(std::move(first));
  }
  for (int32_t i = 1; i < stream_count_; ++i) {
    std::unique_ptr<NBRVideoSendBranch> branch =
        MakeBranch(true, static_cast<uint32_t>(i), false);
    ConnectPush(pre_encode_ ? pre_encode_->output_node() : nullptr, {},
                branch->input_node(), {});
    branches_.push_back(std::move(branch));
  }
}

void NBRVideoEncodePipeline::BuildMode3() {
  const uint32_t id = config_->id();
  for (int32_t i = 0; i < stream_count_; ++i) {
    std::unique_ptr<NBRVideoSendBranch> branch =
        MakeBranch(false, static_cast<uint32_t>(i), false);
    if (i == 0) {
      VideoPreAnalysisParams settings;
      first_preanalysis_ = create_node(NBRNodeName("VPrAEMS", id),
                                       "video_preanalysis", &settings);
      ConnectPush(first_preanalysis_, {}, branch->input_node(), {});
    }
    branches_.push_back(std::move(branch));
  }
}

int32_t NBRVideoEncodePipeline::set_state(int32_t state) {
  NBRCompositeNode::set_state(state);
  for (auto& branch : branches_)
    branch->set_state(state);
  return 0;
}

std::vector<NBRNode*> NBRVideoEncodePipeline::InputPortNodes() const {
  std::vector<NBRNode*> nodes;
  switch (mode_) {
    case 4:
      nodes = {first_preanalysis_, second_preanalysis_};
      break;
    case 3:
      nodes.push_back(first_preanalysis_);
      for (size_t i = 1; i < branches_.size(); ++i)
        nodes.push_back(branches_[i]->input_node());
      break;
    case 1:
    case 2:
      nodes.push_back(first_preanalysis_);
      break;
    default:
      break;
  }
  for (NBRNode* node : nodes) {
    if (!node)
      return {};
  }
  return nodes;
}

std::vector<NBRInputPort*> NBRVideoEncodePipeline::input_ports_for(
    uint32_t upstream_pipeline_id) {
  std::vector<NBRInputPort*> ports;
  for (NBRNode* node : InputPortNodes()) {
    ports.push_back(NBRCreateInputPort(
        node, NBRPipelineIdParams(upstream_pipeline_id), kLinkPush));
  }
  return ports;
}

void NBRVideoEncodePipeline::release_input_ports_for(
    uint32_t upstream_pipeline_id) {
  for (NBRNode* node : InputPortNodes())
    NBRReleaseAllInputPorts(node, upstream_pipeline_id);
}

bool NBRVideoEncodePipeline::link(NBRPipeline* other) {
  auto* transport = dynamic_cast<NBRNetTransportPipeline*>(other);
  if (!transport || other->pipeline_type() != kPipelineTypeNetTransport)
    return false;
  const uint32_t id = config_->id();
  std::vector<NBROutputPort*> outs;
  for (auto& branch : branches_) {
    NBRPortParams params = NBRPipelineIdParams(id);
    params[kPortKeyStreamIndex] =
        NbrMessageValue::FromUint32(branch->stream_index());
    NBROutputPort* out =
        NBRCreateOutputPort(branch->output_node(), params, kLinkPush);
    if (out)
      outs.push_back(out);
  }
  std::vector<NBRInputPort*> ins = transport->add_send_layers(*config_);
  if (outs.size() != ins.size()) {
    RTC_LOG(LS_ERROR) << "port size not match, pipeline id: " << id
                      << ", output_port size: " << outs.size()
                      << ", input_port size: " << ins.size();
    // Nothing stays behind of a refused link.
    for (auto& branch : branches_)
      NBRReleaseAllOutputPorts(branch->output_node(), id);
    transport->remove_send_layers(id);
    return false;
  }
  for (size_t i = 0; i < outs.size(); ++i)
    NBRPort::link(outs[i], ins[i]);
  return true;
}

void NBRVideoEncodePipeline::unlink(NBRPipeline* other) {
  set_state(kNull);
  const uint32_t id = config_->id();
  for (auto& branch : branches_)
    NBRReleaseAllOutputPorts(branch->output_node(), id);
  if (auto* transport = dynamic_cast<NBRNetTransportPipeline*>(other))
    transport->remove_send_layers(id);
}

}  // namespace nbr
