// DTLS over an owned ICE transport, in its least form: it keeps the role,
// certificate, remote fingerprint and preset SRTP keys it is given and raises
// the events the ICE channel listens to, but runs no handshake: it never
// becomes writable and SendPacket reports that it is not available. The
// media transports replace its inside; the ICE channel, the KCP data channel
// and the tests' transport doubles already use this interface. Lives on the
// network thread.
#ifndef PC_DTLS_TRANSPORT_H_
#define PC_DTLS_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/scoped_refptr.h"
#include "base/rtc/sigslot.h"
#include "pc/p2p_transport_channel.h"

namespace vexo {

// DTLS states: 0 new, 1 connecting, 2 connected, 3 closed, 4 failed.
enum DtlsTransportState : int32_t {
  kDtlsNew = 0,
  kDtlsConnecting = 1,
  kDtlsConnected = 2,
  kDtlsClosed = 3,
  kDtlsFailed = 4,
};

// Packet-read flag: an SRTP packet that bypassed DTLS.
constexpr int kPacketFlagSrtpBypass = 1;

class DtlsTransport : public rtc::SignalReceiver {
 public:
  explicit DtlsTransport(std::unique_ptr<P2PTransportChannel> ice_transport);
  ~DtlsTransport() override;

  P2PTransportChannel* ice_transport() { return ice_transport_.get(); }

  virtual bool SetDtlsRole(int32_t role);
  virtual bool SetLocalCertificate(
      const rtc::scoped_refptr<rtc::RTCCertificate>& certificate);
  // An empty digest means the peer offers no DTLS.
  virtual bool SetRemoteFingerprint(const std::string& algorithm,
                                    const uint8_t* digest,
                                    size_t length);
  virtual void UsePresetSrtpKeys();
  virtual bool SetSrtpPresetKeys(int32_t profile,
                                 const std::vector<uint8_t>& send_key,
                                 const std::vector<uint8_t>& receive_key);
  virtual bool writable() const { return false; }
  virtual int32_t dtls_state() const { return kDtlsNew; }
  // Octets sent, or a negative error.
  virtual int SendPacket(const char* data,
                         size_t len,
                         const rtc::PacketOptions& options,
                         int flags);

  int32_t dtls_role() const { return dtls_role_; }
  bool has_local_certificate() const { return certificate_ != nullptr; }
  const std::string& remote_fingerprint_algorithm() const {
    return fingerprint_algorithm_;
  }
  const std::vector<uint8_t>& remote_fingerprint() const {
    return fingerprint_;
  }
  bool remote_fingerprint_set() const { return fingerprint_set_; }
  bool preset_keys() const { return preset_keys_; }
  int32_t srtp_profile() const { return srtp_profile_; }
  const std::vector<uint8_t>& send_key() const { return send_key_; }
  const std::vector<uint8_t>& receive_key() const { return receive_key_; }

  rtc::Signal<DtlsTransport*> SignalWritableState;
  rtc::Signal<DtlsTransport*> SignalReceivingState;
  // (transport, octets, length, packet time in microseconds, flags)
  rtc::Signal<DtlsTransport*, const char*, size_t, int64_t, int>
      SignalReadPacket;
  rtc::Signal<DtlsTransport*, int32_t> SignalDtlsState;
  rtc::Signal<int> SignalDtlsHandshakeError;

 private:
  std::unique_ptr<P2PTransportChannel> ice_transport_;
  int32_t dtls_role_ = -1;
  rtc::scoped_refptr<rtc::RTCCertificate> certificate_;
  std::string fingerprint_algorithm_;
  std::vector<uint8_t> fingerprint_;
  bool fingerprint_set_ = false;
  bool preset_keys_ = false;
  int32_t srtp_profile_ = 0;
  std::vector<uint8_t> send_key_;
  std::vector<uint8_t> receive_key_;
};

}  // namespace vexo

#endif  // PC_DTLS_TRANSPORT_H_
