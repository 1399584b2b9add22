// Media helpers of the end-to-end tests: offers made by the project's own
// media session factory (as a client's peer connection makes them), and a
// bare media client on one UDP socket of 127.0.0.1 that does what a client
// peer connection does against an ICE-lite node: one nominating
// connectivity check, the DTLS server side with the fingerprint check of
// the answer, DTLS-SRTP keys, and SRTP/SRTCP packets.
#ifndef TESTS_E2E_MEDIA_CLIENT_H_
#define TESTS_E2E_MEDIA_CLIENT_H_

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/rtc_certificate_generator.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/ssl_fingerprint.h"
#include "base/rtc/stun.h"
#include "media_engine/session/media_types.h"
#include "media_engine/session/session_description.h"
#include "pc/dtls_srtp/srtp_session.h"
#include "pc/sdp/jsep_session_description.h"
#include "pc/sdp/media_session.h"
#include "pc/sdp/transport_description_factory.h"
#include "pc/sdp/webrtc_sdp.h"

namespace e2e {

// An offer of one audio and one video section (bundled, DTLS), sending a
// stream `msid` when it is not empty, receiving otherwise.
struct OfferMaker {
  OfferMaker() {
    certificate = rtc::RTCCertificateGenerator::GenerateCertificate(
        rtc::KeyParams::ECDSA(), std::nullopt);
  }
  std::string Make(const std::string& msid) {
    vexo::TransportDescriptionFactory transports;
    transports.set_secure(vexo::SEC_REQUIRED);
    transports.set_certificate(certificate);
    vexo::MediaSessionFactory factory(&transports);
    const std::vector<vexo::AudioCodec> audio = {
        vexo::AudioCodec(111, "opus", 48000, 2)};
    factory.SetAudioCodecs(audio, audio);
    factory.video_codecs = {vexo::VideoCodec(96, "VP8")};
    vexo::MediaSessionOptions options;
    options.use_bundle = true;
    options.ice_credential_pool.push_back(vexo::IceCredentials(ufrag, pwd));
    const vexo::MediaDirection direction =
        msid.empty() ? vexo::MD_RECVONLY : vexo::MD_SENDRECV;
    vexo::MediaSectionOptions audio_section(vexo::MEDIA_TYPE_AUDIO, "0",
                                            direction, false);
    vexo::MediaSectionOptions video_section(vexo::MEDIA_TYPE_VIDEO, "1",
                                            direction, false);
    if (!msid.empty()) {
      audio_section.AddSenderWithStream(msid + "-audio", msid);
      video_section.AddSenderWithStream(msid + "-video", msid);
    }
    options.sections = {audio_section, video_section};
    std::unique_ptr<vexo::SessionDescription> offer =
        factory.CreateOffer(options, nullptr);
    if (!offer)
      return std::string();
    ssrcs.clear();
    for (const vexo::SessionContent& content : offer->contents()) {
      for (const vexo::StreamParams& s : content.media_description()->streams)
        ssrcs.insert(ssrcs.end(), s.ssrcs.begin(), s.ssrcs.end());
    }
    vexo::JsepSessionDescription jsep(vexo::SdpType::kOffer);
    jsep.Initialize(std::move(offer), "42", "1");
    return vexo::SdpSerialize(jsep);
  }

  rtc::scoped_refptr<rtc::RTCCertificate> certificate;
  std::string ufrag = "cliU";
  std::string pwd = "client-password-0123456789";
  std::vector<uint32_t> ssrcs;  // Of the last offer.
};

// Reads an answer text; null when it does not parse.
inline std::unique_ptr<vexo::JsepSessionDescription> ParseAnswer(
    const std::string& text) {
  auto answer =
      std::make_unique<vexo::JsepSessionDescription>(vexo::SdpType::kAnswer);
  if (!vexo::SdpDeserialize(text, answer.get(), nullptr))
    return nullptr;
  return answer;
}

class MediaClient {
 public:
  MediaClient() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  }
  ~MediaClient() {
    if (ssl_)
      SSL_free(ssl_);
    if (ctx_)
      SSL_CTX_free(ctx_);
    if (fd_ >= 0)
      close(fd_);
  }
  MediaClient(const MediaClient&) = delete;
  MediaClient& operator=(const MediaClient&) = delete;

  OfferMaker& offers() { return offers_; }
  // Sends to 127.0.0.1:`port` (a relay in front of the node) rather than
  // to the answer's candidate.
  void set_node_port(uint16_t port) { node_port_override_ = port; }

  // Checks the answer's candidate, runs DTLS as its server and sets up
  // SRTP; false with `error` set on any failure.
  bool Connect(const std::string& answer_text, std::string* error) {
    std::unique_ptr<vexo::JsepSessionDescription> answer =
        ParseAnswer(answer_text);
    if (!answer || answer->description()->transports().empty() ||
        answer->number_of_mediasections() == 0 ||
        answer->candidates(0)->count() == 0) {
      *error = "answer without transport or candidate";
      return false;
    }
    const vexo::TransportDescription& transport =
        answer->description()->transports()[0].description;
    if (!transport.identity_fingerprint) {
      *error = "answer without fingerprint";
      return false;
    }
    answer->candidates(0)->at(0)->candidate().address().ToSockAddr(&node_);
    if (node_port_override_ != 0)
      node_.sin_port = htons(node_port_override_);
    if (!Check(transport.ice_ufrag, transport.ice_pwd)) {
      *error = "no answer to the connectivity check";
      return false;
    }
    if (!Handshake(*transport.identity_fingerprint, error))
      return false;
    return true;
  }

  bool SendRtp(uint32_t ssrc, uint16_t seq, const std::string& payload) {
    std::vector<char> packet(12 + payload.size() + 64);
    packet[0] = static_cast<char>(0x80);
    packet[1] = 111;
    packet[2] = static_cast<char>(seq >> 8);
    packet[3] = static_cast<char>(seq & 0xff);
    const uint32_t ts = seq * 960u;
    for (int i = 0; i < 4; ++i) {
      packet[4 + i] = static_cast<char>(ts >> (24 - 8 * i));
      packet[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
    }
    std::copy(payload.begin(), payload.end(), packet.begin() + 12);
    int out = 0;
    if (!send_.ProtectRtp(packet.data(), static_cast<int>(12 + payload.size()),
                          static_cast<int>(packet.size()), &out))
      return false;
    return SendRaw(packet.data(), static_cast<size_t>(out));
  }
  // A receiver report of `ssrc` about `media_ssrc` (no report blocks but a
  // PLI after it).
  bool SendPli(uint32_t ssrc, uint32_t media_ssrc) {
    std::vector<char> packet(20 + 64);
    const uint8_t rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 0};
    const uint8_t pli[4] = {0x81, 206, 0, 2};
    std::copy(rr, rr + 8, packet.begin());
    std::copy(pli, pli + 4, packet.begin() + 8);
    for (int i = 0; i < 4; ++i) {
      packet[4 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
      packet[12 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
      packet[16 + i] = static_cast<char>(media_ssrc >> (24 - 8 * i));
    }
    int out = 0;
    if (!send_.ProtectRtcp(packet.data(), 20, static_cast<int>(packet.size()),
                           &out))
      return false;
    return SendRaw(packet.data(), static_cast<size_t>(out));
  }
  bool SendRaw(const char* data, size_t size) {
    return sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&node_),
                  sizeof(node_)) == static_cast<ssize_t>(size);
  }

  // The next SRTP or SRTCP packet that unprotects, in the clear; false
  // when none comes within `timeout_ms`.
  bool Receive(std::vector<char>* packet, bool* rtcp, int timeout_ms = 5000) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::milliseconds(timeout_ms);
    std::vector<char> buf(2048);
    while (std::chrono::steady_clock::now() < end) {
      const int n = ReadOne(&buf, 50);
      if (n <= 0)
        continue;
      const uint8_t first = static_cast<uint8_t>(buf[0]);
      if (first < 128 || first > 191)
        continue;
      *rtcp = (static_cast<uint8_t>(buf[1]) & 0x7f) >= 64 &&
              (static_cast<uint8_t>(buf[1]) & 0x7f) <= 95;
      int out = 0;
      const bool ok = *rtcp ? recv_.UnprotectRtcp(buf.data(), n, &out)
                            : recv_.UnprotectRtp(buf.data(), n, &out);
      if (!ok)
        continue;
      packet->assign(buf.begin(), buf.begin() + out);
      return true;
    }
    return false;
  }

 private:
  int ReadOne(std::vector<char>* buf, int timeout_ms) {
    pollfd pfd{fd_, POLLIN, 0};
    if (poll(&pfd, 1, timeout_ms) <= 0)
      return 0;
    return static_cast<int>(recv(fd_, buf->data(), buf->size(), 0));
  }

  bool Check(const std::string& remote_ufrag, const std::string& remote_pwd) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      vexo::StunMessage request;
      request.SetType(vexo::STUN_BINDING_REQUEST);
      request.SetTransactionID("0123456789a" + std::to_string(attempt % 10));
      request.AddAttribute(std::make_unique<vexo::StunOctetStringAttribute>(
          vexo::STUN_ATTR_USERNAME, remote_ufrag + ":" + offers_.ufrag));
      request.AddAttribute(std::make_unique<vexo::StunUInt64Attribute>(
          vexo::STUN_ATTR_ICE_CONTROLLING, 1234));
      request.AddAttribute(std::make_unique<vexo::StunOctetStringAttribute>(
          vexo::STUN_ATTR_USE_CANDIDATE));
      request.AddMessageIntegrity(remote_pwd);
      request.AddFingerprint();
      rtc::BufferWriter writer;
      request.Write(&writer);
      SendRaw(writer.Data(), writer.Length());
      std::vector<char> buf(2048);
      const int n = ReadOne(&buf, 500);
      if (n > 0 && static_cast<uint8_t>(buf[0]) <= 3 &&
          vexo::StunMessage::ValidateMessageIntegrity(
              buf.data(), static_cast<size_t>(n), remote_pwd)) {
        return true;
      }
    }
    return false;
  }

  bool Handshake(const rtc::SSLFingerprint& expected, std::string* error) {
    const rtc::RTCCertificatePEM pem = offers_.certificate->ToPEM();
    ctx_ = SSL_CTX_new(DTLS_server_method());
    BIO* cert_bio = BIO_new_mem_buf(pem.certificate().data(),
                                    static_cast<int>(pem.certificate().size()));
    X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
    BIO_free(cert_bio);
    BIO* key_bio = BIO_new_mem_buf(pem.private_key().data(),
                                   static_cast<int>(pem.private_key().size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
    BIO_free(key_bio);
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    SSL_CTX_set_tlsext_use_srtp(ctx_, "SRTP_AES128_CM_SHA1_80");
    // The node's certificate is checked against the answer's fingerprint
    // below; it is self-signed, so chain checks do not apply.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT,
                       [](int, X509_STORE_CTX*) { return 1; });
    ssl_ = SSL_new(ctx_);
    in_ = BIO_new(BIO_s_mem());
    out_ = BIO_new(BIO_s_mem());
    BIO_set_mem_eof_return(in_, -1);
    SSL_set_bio(ssl_, in_, out_);
    SSL_set_accept_state(ssl_);
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<char> buf(4096);
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < end) {
      const int n = ReadOne(&buf, 100);
      if (n > 0 && static_cast<uint8_t>(buf[0]) >= 20 &&
          static_cast<uint8_t>(buf[0]) <= 63) {
        BIO_write(in_, buf.data(), n);
      }
      done = SSL_do_handshake(ssl_) == 1;
      if (!done && n <= 0)
        DTLSv1_handle_timeout(ssl_);
      Flush();
    }
    if (!done) {
      *error = "DTLS handshake did not finish";
      return false;
    }
    X509* peer = SSL_get_peer_certificate(ssl_);
    std::string peer_pem;
    if (peer) {
      BIO* mem = BIO_new(BIO_s_mem());
      PEM_write_bio_X509(mem, peer);
      char* data = nullptr;
      const long len = BIO_get_mem_data(mem, &data);
      peer_pem.assign(data, static_cast<size_t>(len));
      BIO_free(mem);
      X509_free(peer);
    }
    std::unique_ptr<rtc::SSLCertificate> peer_cert =
        rtc::SSLCertificate::FromPEMString(peer_pem);
    std::unique_ptr<rtc::SSLFingerprint> got =
        peer_cert ? rtc::SSLFingerprint::Create(expected.algorithm, *peer_cert)
                  : nullptr;
    if (!got || *got != expected) {
      *error = "node certificate does not match the answer's fingerprint";
      return false;
    }
    const SRTP_PROTECTION_PROFILE* profile =
        SSL_get_selected_srtp_profile(ssl_);
    int key_len = 0;
    int salt_len = 0;
    if (!profile || !rtc::GetSrtpKeyAndSaltLengths(
                        static_cast<int>(profile->id), &key_len, &salt_len)) {
      *error = "no SRTP profile";
      return false;
    }
    std::vector<uint8_t> m(2 * static_cast<size_t>(key_len + salt_len));
    static const char kLabel[] = "EXTRACTOR-dtls_srtp";
    SSL_export_keying_material(ssl_, m.data(), m.size(), kLabel,
                               sizeof(kLabel) - 1, nullptr, 0, 0);
    const uint8_t* p = m.data();
    std::vector<uint8_t> client(p, p + key_len);
    std::vector<uint8_t> server(p + key_len, p + 2 * key_len);
    client.insert(client.end(), p + 2 * key_len, p + 2 * key_len + salt_len);
    server.insert(server.end(), p + 2 * key_len + salt_len,
                  p + 2 * key_len + 2 * salt_len);
    // This side is the DTLS server.
    const int suite = static_cast<int>(profile->id);
    if (!send_.SetSend(suite, server.data(), server.size(), {}) ||
        !recv_.SetRecv(suite, client.data(), client.size(), {})) {
      *error = "SRTP keys refused";
      return false;
    }
    return true;
  }

  void Flush() {
    char* data = nullptr;
    const long pending = BIO_get_mem_data(out_, &data);
    if (pending > 0) {
      SendRaw(data, static_cast<size_t>(pending));
      (void)BIO_reset(out_);
    }
  }

  OfferMaker offers_;
  uint16_t node_port_override_ = 0;
  int fd_ = -1;
  sockaddr_in node_{};
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;   // Owned by ssl_.
  BIO* out_ = nullptr;  // Owned by ssl_.
  vexo::SrtpSession send_;
  vexo::SrtpSession recv_;
};

}  // namespace e2e

#endif  // TESTS_E2E_MEDIA_CLIENT_H_
