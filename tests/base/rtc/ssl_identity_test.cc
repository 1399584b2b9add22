#include "base/rtc/ssl_identity.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <time.h>

#include <string>
#include <vector>

#include "base/rtc/openssl_certificate.h"
#include "base/rtc/openssl_identity.h"
#include "base/rtc/rtc_certificate.h"
#include "base/rtc/ssl_fingerprint.h"
#include "gtest/gtest.h"
#include "tests/base/rtc/tls_test_util.h"

namespace rtc {
namespace {

using tls_test::FindProgram;
using tls_test::RunCommand;
using tls_test::TempDir;

std::string Openssl() {
  std::string path = FindProgram("openssl");
  EXPECT_FALSE(path.empty())
      << "the openssl program is missing: run scripts/install_deps.sh";
  return path;
}

const OpenSSLCertificate& AsOpenSSL(const SSLCertificate& cert) {
  return static_cast<const OpenSSLCertificate&>(cert);
}

std::string CommonName(const SSLCertificate& cert, bool issuer = false) {
  X509* x509 = AsOpenSSL(cert).x509();
  X509_NAME* name =
      issuer ? X509_get_issuer_name(x509) : X509_get_subject_name(x509);
  char buf[256] = {0};
  X509_NAME_get_text_by_NID(name, NID_commonName, buf, sizeof(buf));
  return buf;
}

int64_t NotBefore(const SSLCertificate& cert) {
  const ASN1_TIME* t = X509_get0_notBefore(AsOpenSSL(cert).x509());
  struct tm tm;
  ASN1_TIME_to_tm(t, &tm);
  return timegm(&tm);
}

// A small CA chain made with the openssl program: root -> intermediate ->
// leaf. Files root.pem, inter.pem, leaf.pem, leaf.key in |dir|.
bool MakeChain(const TempDir& dir) {
  std::string o = Openssl();
  std::string d = dir.path();
  std::string out;
  std::string script =
      "set -e; cd '" + d + "'; " + o +
      " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
      "-keyout root.key -out root.pem -subj /CN=root -days 2 "
      "-addext basicConstraints=critical,CA:TRUE; " +
      o +
      " req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
      "-keyout inter.key -out inter.csr -subj /CN=inter; "
      "printf 'basicConstraints=critical,CA:TRUE\\n' > ca.ext; " +
      o +
      " x509 -req -in inter.csr -CA root.pem -CAkey root.key "
      "-CAcreateserial -out inter.pem -days 2 -extfile ca.ext; " +
      o +
      " req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
      "-keyout leaf.key -out leaf.csr -subj /CN=leaf; " +
      o +
      " x509 -req -in leaf.csr -CA inter.pem -CAkey inter.key "
      "-CAcreateserial -out leaf.pem -days 2";
  int rc = RunCommand(script, &out);
  EXPECT_EQ(0, rc) << out;
  return rc == 0;
}

TEST(KeyParamsTest, Validity) {
  EXPECT_TRUE(KeyParams::RSA(1024, 65537).IsValid());
  EXPECT_TRUE(KeyParams::RSA(8192, 65537).IsValid());
  EXPECT_FALSE(KeyParams::RSA(512, 65537).IsValid());
  EXPECT_FALSE(KeyParams::RSA(16384, 65537).IsValid());
  EXPECT_FALSE(KeyParams::RSA(2048, 3).IsValid());
  EXPECT_TRUE(KeyParams::ECDSA(EC_NIST_P256).IsValid());
  EXPECT_FALSE(KeyParams::ECDSA(static_cast<ECCurve>(1)).IsValid());
  EXPECT_FALSE(KeyParams(static_cast<KeyType>(7)).IsValid());
  KeyParams rsa(KT_RSA);
  EXPECT_EQ(2048u, rsa.rsa_params().mod_size);
  EXPECT_EQ(65537u, rsa.rsa_params().pub_exp);
  EXPECT_EQ(KT_ECDSA, KeyParams().type());
}

class IdentityTypeTest : public ::testing::TestWithParam<KeyType> {};

TEST_P(IdentityTypeTest, GeneratedIdentity) {
  std::unique_ptr<SSLIdentity> identity =
      SSLIdentity::Create("WebRTC", GetParam());
  ASSERT_TRUE(identity);
  const SSLCertificate& cert = identity->certificate();
  EXPECT_EQ("WebRTC", CommonName(cert));
  EXPECT_EQ("WebRTC", CommonName(cert, true));
  std::string alg;
  EXPECT_TRUE(cert.GetSignatureDigestAlgorithm(&alg));
  EXPECT_EQ("sha-256", alg);
  // Valid from one day ago for 30 days.
  int64_t now = time(nullptr);
  EXPECT_LE(std::abs(NotBefore(cert) - (now - 86400)), 5);
  EXPECT_LE(std::abs(cert.CertificateExpirationTime() - (now + 2592000)), 5);
  // The key pair and certificate survive a PEM round trip.
  std::unique_ptr<SSLIdentity> copy = SSLIdentity::CreateFromPEMStrings(
      identity->PrivateKeyToPEMString(), cert.ToPEMString());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(*identity == *copy);
  std::unique_ptr<SSLIdentity> clone = identity->Clone();
  EXPECT_TRUE(*identity == *clone);
  std::unique_ptr<SSLIdentity> other =
      SSLIdentity::Create("WebRTC", GetParam());
  ASSERT_TRUE(other);
  EXPECT_TRUE(*identity != *other);
}

INSTANTIATE_TEST_SUITE_P(KeyTypes,
                         IdentityTypeTest,
                         ::testing::Values(KT_ECDSA, KT_RSA));

TEST(SSLIdentityTest, EmptyCommonNameGetsRandomText) {
  SSLIdentityParams params;
  params.common_name = "";
  params.not_before = 1000000;
  params.not_after = 2000000000;
  params.key_params = KeyParams::ECDSA();
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::CreateForTest(params);
  ASSERT_TRUE(identity);
  EXPECT_EQ(8u, CommonName(identity->certificate()).size());
  EXPECT_EQ(2000000000, identity->certificate().CertificateExpirationTime());
  EXPECT_EQ(1000000, NotBefore(identity->certificate()));
}

TEST(SSLIdentityTest, LongFormExpirationTime) {
  SSLIdentityParams params;
  params.common_name = "far";
  params.not_before = 0;
  params.not_after = 2556144000;  // 2051-01-01, GeneralizedTime.
  params.key_params = KeyParams::ECDSA();
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::CreateForTest(params);
  ASSERT_TRUE(identity);
  EXPECT_EQ(2556144000, identity->certificate().CertificateExpirationTime());
}

TEST(SSLIdentityTest, LifetimeLimits) {
  std::unique_ptr<SSLIdentity> identity =
      SSLIdentity::Create("x", KeyParams::ECDSA(), -86400);
  ASSERT_TRUE(identity);
  EXPECT_EQ(NotBefore(identity->certificate()),
            identity->certificate().CertificateExpirationTime());
  EXPECT_FALSE(SSLIdentity::Create("x", KeyParams::ECDSA(), -86401));
}

TEST(SSLIdentityTest, InvalidKeyParamsFail) {
  EXPECT_FALSE(
      SSLIdentity::Create("x", KeyParams::ECDSA(static_cast<ECCurve>(3))));
  EXPECT_FALSE(OpenSSLKeyPair::Generate(KeyParams(static_cast<KeyType>(9))));
}

TEST(SSLIdentityTest, CertificateDigests) {
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::Create("d", KT_ECDSA);
  ASSERT_TRUE(identity);
  unsigned char buf[64];
  size_t len = 0;
  EXPECT_FALSE(identity->certificate().ComputeDigest("sha-256", buf, 31, &len));
  EXPECT_TRUE(identity->certificate().ComputeDigest("sha-256", buf, 32, &len));
  EXPECT_EQ(32u, len);
  EXPECT_FALSE(identity->certificate().ComputeDigest("sha-3", buf, 64, &len));
}

TEST(SSLIdentityTest, FingerprintsMatchOpensslProgram) {
  std::string o = Openssl();
  TempDir dir;
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::Create("fp", KT_ECDSA);
  ASSERT_TRUE(identity);
  dir.Write("cert.pem", identity->certificate().ToPEMString());
  const std::pair<const char*, const char*> kAlgs[] = {
      {"sha-256", "-sha256"}, {"sha-1", "-sha1"}, {"sha-512", "-sha512"}};
  for (const auto& alg : kAlgs) {
    std::string out;
    ASSERT_EQ(0, RunCommand(o + " x509 -noout -fingerprint " + alg.second +
                                " -in " + dir.File("cert.pem"),
                            &out))
        << out;
    std::string expected = out.substr(out.find('=') + 1);
    expected.erase(expected.find_last_not_of("\r\n") + 1);
    std::unique_ptr<SSLFingerprint> fp =
        SSLFingerprint::Create(alg.first, *identity);
    ASSERT_TRUE(fp);
    EXPECT_EQ(expected, fp->GetRfc4572Fingerprint()) << alg.first;
    EXPECT_EQ(std::string(alg.first) + " " + expected, fp->ToString());
  }
}

TEST(SSLIdentityTest, PemRoundTripsThroughOpensslProgram) {
  std::string o = Openssl();
  TempDir dir;
  const std::pair<const char*, const char*> kKeys[] = {
      {"ec", "-algorithm EC -pkeyopt ec_paramgen_curve:P-256"},
      {"rsa", "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"}};
  for (const auto& key : kKeys) {
    SCOPED_TRACE(key.first);
    std::string out;
    std::string k = dir.File(std::string(key.first) + ".key");
    std::string c = dir.File(std::string(key.first) + ".pem");
    ASSERT_EQ(0, RunCommand(o + " genpkey " + key.second + " -out " + k, &out))
        << out;
    ASSERT_EQ(0, RunCommand(o + " req -x509 -new -key " + k + " -out " + c +
                                " -subj /CN=peer -days 1",
                            &out))
        << out;
    std::string key_pem = dir.Read(std::string(key.first) + ".key");
    std::string cert_pem = dir.Read(std::string(key.first) + ".pem");
    std::unique_ptr<SSLIdentity> identity =
        SSLIdentity::CreateFromPEMStrings(key_pem, cert_pem);
    ASSERT_TRUE(identity);
    EXPECT_EQ("peer", CommonName(identity->certificate()));
    // Our private key text is what the openssl program writes for the key.
    std::string normalized;
    ASSERT_EQ(0, RunCommand(o + " pkey -in " + k, &normalized, false));
    EXPECT_EQ(normalized, identity->PrivateKeyToPEMString());
    std::string pub;
    ASSERT_EQ(0, RunCommand(o + " pkey -pubout -in " + k, &pub, false));
    EXPECT_EQ(pub, identity->PublicKeyToPEMString());
    // The certificate text is accepted back by the openssl program.
    dir.Write("ours.pem", identity->certificate().ToPEMString());
    std::string theirs, ours;
    RunCommand(o + " x509 -noout -fingerprint -sha256 -in " + c, &theirs);
    RunCommand(
        o + " x509 -noout -fingerprint -sha256 -in " + dir.File("ours.pem"),
        &ours);
    EXPECT_EQ(theirs, ours);
  }
  // And a key written by us is read by the openssl program.
  std::unique_ptr<SSLIdentity> ours = SSLIdentity::Create("o", KT_ECDSA);
  ASSERT_TRUE(ours);
  dir.Write("ours.key", ours->PrivateKeyToPEMString());
  std::string pub;
  ASSERT_EQ(0, RunCommand(o + " pkey -pubout -in " + dir.File("ours.key"), &pub,
                          false));
  EXPECT_EQ(ours->PublicKeyToPEMString(), pub);
}

TEST(SSLIdentityTest, BadPemIsRefused) {
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::Create("b", KT_ECDSA);
  ASSERT_TRUE(identity);
  std::string key = identity->PrivateKeyToPEMString();
  std::string cert = identity->certificate().ToPEMString();
  EXPECT_FALSE(SSLIdentity::CreateFromPEMStrings(key, "garbage"));
  EXPECT_FALSE(SSLIdentity::CreateFromPEMStrings("garbage", cert));
  EXPECT_FALSE(SSLIdentity::CreateFromPEMStrings(key.substr(0, 60), cert));
  EXPECT_FALSE(SSLCertificate::FromPEMString(cert.substr(0, cert.size() / 2)));
  EXPECT_TRUE(SSLCertificate::FromPEMString(cert));
}

TEST(SSLIdentityTest, ChainFromPem) {
  TempDir dir;
  ASSERT_TRUE(MakeChain(dir));
  std::string chain = dir.Read("leaf.pem") + dir.Read("inter.pem") +
                      dir.Read("root.pem") + "trailing words\n";
  // An entry left on the thread's error queue by something else does not
  // hide the end of the chain.
  ERR_raise(ERR_LIB_SSL, SSL_R_BAD_LENGTH);
  std::unique_ptr<SSLIdentity> identity =
      SSLIdentity::CreateFromPEMChainStrings(dir.Read("leaf.key"), chain);
  ASSERT_TRUE(identity);
  ASSERT_EQ(3u, identity->cert_chain().GetSize());
  EXPECT_EQ("leaf", CommonName(identity->certificate()));
  EXPECT_EQ("inter", CommonName(identity->cert_chain().Get(1)));
  EXPECT_EQ("root", CommonName(identity->cert_chain().Get(2)));

  // Stats: the leaf with two issuers below it.
  std::unique_ptr<SSLCertificateStats> stats =
      identity->cert_chain().GetStats();
  ASSERT_TRUE(stats);
  ASSERT_TRUE(stats->issuer);
  ASSERT_TRUE(stats->issuer->issuer);
  EXPECT_FALSE(stats->issuer->issuer->issuer);
  EXPECT_EQ("sha-256", stats->fingerprint_algorithm);
  EXPECT_EQ(SSLFingerprint::Create("sha-256", identity->certificate())
                ->GetRfc4572Fingerprint(),
            stats->fingerprint);
  std::vector<uint8_t> der;
  identity->certificate().ToDER(&der);
  std::string expected_pem =
      SSLIdentity::DerToPem("CERTIFICATE", der.data(), der.size());
  EXPECT_EQ(identity->certificate().ToPEMString(), expected_pem);

  // A chain whose second certificate is damaged.
  std::string inter = dir.Read("inter.pem");
  inter[inter.size() / 2] = '*';
  EXPECT_FALSE(SSLIdentity::CreateFromPEMChainStrings(
      dir.Read("leaf.key"), dir.Read("leaf.pem") + inter));
  EXPECT_FALSE(SSLIdentity::CreateFromPEMChainStrings(dir.Read("leaf.key"),
                                                      "no certificates"));

  // A clone shares the certificates but not the wrappers.
  std::unique_ptr<SSLCertChain> clone = identity->cert_chain().Clone();
  ASSERT_EQ(3u, clone->GetSize());
  clone.reset();
  EXPECT_EQ("inter", CommonName(identity->cert_chain().Get(1)));
}

TEST(SSLIdentityTest, SingleCertificateStatsHaveNoIssuer) {
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::Create("s", KT_ECDSA);
  ASSERT_TRUE(identity);
  std::unique_ptr<SSLCertificateStats> stats =
      identity->cert_chain().GetStats();
  ASSERT_TRUE(stats);
  EXPECT_FALSE(stats->issuer);
  std::vector<uint8_t> der;
  identity->certificate().ToDER(&der);
  EXPECT_FALSE(stats->base64_certificate.empty());
}

TEST(SSLIdentityTest, PemArmour) {
  std::vector<unsigned char> data(49, 0xAB);
  std::string pem48 = SSLIdentity::DerToPem("X", data.data(), 48);
  EXPECT_EQ("-----BEGIN X-----\n", pem48.substr(0, 18));
  EXPECT_EQ('\n', pem48[18 + 64]);
  EXPECT_EQ("-----END X-----\n", pem48.substr(18 + 65));
  std::string pem49 = SSLIdentity::DerToPem("X", data.data(), 49);
  EXPECT_EQ('\n', pem49[18 + 64]);
  EXPECT_EQ("qw==\n", pem49.substr(18 + 65, 5));
  EXPECT_EQ("-----END X-----\n", pem49.substr(18 + 70));
  std::string der;
  ASSERT_TRUE(SSLIdentity::PemToDer("X", pem49, &der));
  EXPECT_EQ(std::string(49, '\xAB'), der);
  EXPECT_FALSE(SSLIdentity::PemToDer("Y", pem49, &der));
  EXPECT_FALSE(SSLIdentity::PemToDer(
      "X", pem49.substr(0, pem49.find("-----END")), &der));
}

TEST(SSLIdentityTest, Asn1TimeToSec) {
  struct Case {
    const char* text;
    bool long_format;
    int64_t expected;
  };
  const Case kCases[] = {
      {"491231235959Z", false, 2524607999},
      {"500101000000Z", false, -1},
      {"700101000000Z", false, 0},
      {"20500101000000Z", true, 2524608000},
      {"2050010100000Z", true, -1},
      {"491231235959", false, -1},
      {"4912312359a9Z", false, -1},
      {"", false, -1},
      {"Z", true, -1},
      {"4912312359591Z", false, -1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected,
              ASN1TimeToSec(reinterpret_cast<const unsigned char*>(c.text),
                            strlen(c.text), c.long_format))
        << c.text;
  }
}

TEST(SSLFingerprintTest, Rfc4572Text) {
  std::string lower;
  for (int i = 0; i < 32; ++i) {
    char pair[4];
    snprintf(pair, sizeof(pair), i ? ":%02x" : "%02x", 0xa0 + i % 16);
    lower += pair;
  }
  std::unique_ptr<SSLFingerprint> fp =
      SSLFingerprint::CreateFromRfc4572("sha-256", lower);
  ASSERT_TRUE(fp);
  EXPECT_EQ(32u, fp->digest.size());
  std::string upper = lower;
  for (auto& c : upper)
    c = toupper(c);
  EXPECT_EQ(upper, fp->GetRfc4572Fingerprint());

  EXPECT_FALSE(SSLFingerprint::CreateFromRfc4572("md5", lower));
  EXPECT_FALSE(SSLFingerprint::CreateFromRfc4572("", lower));
  EXPECT_FALSE(SSLFingerprint::CreateFromRfc4572("sha-256", ""));
  std::string too_long = lower;
  for (int i = 0; i < 33; ++i)
    too_long += ":00";
  EXPECT_FALSE(SSLFingerprint::CreateFromRfc4572("sha-256", too_long));
  EXPECT_FALSE(SSLFingerprint::CreateFromRfc4572("sha-256", "abcd"));
  EXPECT_FALSE(SSLFingerprint::CreateFromRfc4572("sha-256", "ab:c"));
}

TEST(SSLFingerprintTest, Equality) {
  const uint8_t digest[] = {0xAB, 0x01};
  SSLFingerprint a("sha-256", digest, 2);
  SSLFingerprint b("SHA-256", digest, 2);
  SSLFingerprint c = a;
  EXPECT_EQ("AB:01", a.GetRfc4572Fingerprint());
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == c);
  SSLFingerprint d("sha-256", digest, 1);
  EXPECT_TRUE(a != d);
}

TEST(RTCCertificateTest, PemRoundTripAndExpiry) {
  std::unique_ptr<SSLIdentity> identity = SSLIdentity::Create("r", KT_ECDSA);
  ASSERT_TRUE(identity);
  int64_t expires_s = identity->certificate().CertificateExpirationTime();
  scoped_refptr<RTCCertificate> cert =
      RTCCertificate::Create(std::move(identity));
  EXPECT_EQ(static_cast<uint64_t>(expires_s) * 1000, cert->Expires());
  EXPECT_FALSE(cert->HasExpired(cert->Expires() - 1));
  EXPECT_TRUE(cert->HasExpired(cert->Expires()));

  RTCCertificatePEM pem = cert->ToPEM();
  scoped_refptr<RTCCertificate> copy = RTCCertificate::FromPEM(pem);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(*cert == *copy);
  EXPECT_FALSE(RTCCertificate::FromPEM(RTCCertificatePEM("x", "y")));

  std::unique_ptr<SSLFingerprint> fp =
      SSLFingerprint::CreateFromCertificate(*cert);
  ASSERT_TRUE(fp);
  EXPECT_EQ("sha-256", fp->algorithm);
  EXPECT_EQ(32u, fp->digest.size());
}

}  // namespace
}  // namespace rtc
