// Web push encryption on RFC 8291's worked example, VAPID tokens checked with OpenSSL's verifier, and
// the address and endpoint checks of the sender, against listeners on loopback addresses.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <nlohmann/json.hpp>

#include "core/base64url.h"
#include "loopback_listener.h"
#include "notify/push_sender.h"
#include "notify/web_push.h"

using namespace vantry;
using namespace vantry::notify;
using vantry::notify::testing::LoopbackListener;

namespace {

// Decodes a base64url test string to raw bytes; `.value()` makes a malformed string stop the test
// instead of passing on empty bytes.
std::string b64(const std::string& text) { return core::base64url_decode(text).value(); }

// RFC 8291, Appendix A.
const std::string plaintext = "When I grow up, I want to be a watermelon";
const std::string as_private = "yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw";
const std::string as_public = "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8";
const std::string ua_public = "BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4";
const std::string salt = "DGv6ra1nlYgDCS1FRnbzlw";
const std::string auth_secret = "BTBZMqHH6r4Tts7J_aSIgg";
const std::string message =
    "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A_"
    "yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNWQexSgSxsj_Qulcy4a-fN";

// With the salt and the sender key both fixed, encryption is deterministic, so the whole body must
// match the RFC's example byte for byte.
TEST(WebPush, EncryptsTheWorkedExampleOfRfc8291) {
    auto sender = ec_key_from_private(b64(as_private));
    ASSERT_TRUE(sender);
    // Deriving the public key from the private scalar must give the example's published public key
    // before the encryption itself is compared.
    EXPECT_EQ(core::base64url_encode(sender->public_key), as_public);
    auto body = encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret), b64(salt), sender);
    ASSERT_TRUE(body);
    EXPECT_EQ(core::base64url_encode(*body), message);
}

TEST(WebPush, FreshSaltAndKeyEachTimeAndUnusableKeysRefused) {
    // Without a salt or sender key passed in, each call picks its own, so two encryptions of the
    // same plaintext must differ.
    auto a = encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret));
    auto b = encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret));
    ASSERT_TRUE(a && b);
    // The body starts with the aes128gcm header: 16 bytes of salt, a 4-byte record size and a
    // 1-byte key-id length, followed by the 65-byte uncompressed P-256 point.
    EXPECT_NE(a->substr(0, 16), b->substr(0, 16));   // salt
    // Offset 21 is 16 + 4 + 1, where the sender's key starts.
    EXPECT_NE(a->substr(21, 65), b->substr(21, 65)); // the sender's one-time public key
    // For the 41-byte plaintext this is 16 + 4 + 1 + 65 + 41 + 1 + 16 = 144. The extra 1 is the
    // padding delimiter and the final 16 is the GCM tag.
    EXPECT_EQ(a->size(), 16u + 4 + 1 + 65 + plaintext.size() + 1 + 16);

    auto off_curve = b64(ua_public);
    // Flipping one bit of a coordinate leaves bytes that are not a point on the curve, which must
    // be refused rather than used in key agreement.
    off_curve[40] ^= 1;
    EXPECT_FALSE(encrypt_aes128gcm(plaintext, off_curve, b64(auth_secret)));
    // 33 bytes is not the 65-byte uncompressed form the receiver key must have.
    EXPECT_FALSE(encrypt_aes128gcm(plaintext, b64(ua_public).substr(0, 33), b64(auth_secret)));
    // An auth secret of 8 bytes is refused; the example's secret decodes to 16.
    EXPECT_FALSE(encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret).substr(0, 8)));
    // A 4080-byte plaintext is expected to be refused as too long for a single record.
    EXPECT_FALSE(encrypt_aes128gcm(std::string(4080, 'x'), b64(ua_public), b64(auth_secret)));
    // A zero scalar and one of all 0xff bytes are not valid private keys on P-256.
    EXPECT_FALSE(ec_key_from_private(std::string(32, '\0')));
    EXPECT_FALSE(ec_key_from_private(std::string(32, '\xff'))); // above the group order
}

// Checks a JWS ES256 signature with OpenSSL, independent of the code under test. It imports the
// raw public point as a prime256v1 key, converts the 64-byte r‖s signature into the DER form
// EVP_DigestVerify expects, and verifies over SHA-256. It returns false when the signature is not
// 64 bytes, the key does not import, or verification fails.
bool verify_es256(const std::string& public_key, const std::string& input, const std::string& raw_signature) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, public_key.data(), public_key.size());
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    auto* raw = reinterpret_cast<const unsigned char*>(raw_signature.data());
    // The first 32 bytes are r and the next 32 are s, big-endian, as JWS lays them out.
    ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
    unsigned char* der = nullptr;
    int der_len = i2d_ECDSA_SIG(sig, &der);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = raw_signature.size() == 64 && key && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(md, der, static_cast<std::size_t>(der_len), reinterpret_cast<const unsigned char*>(input.data()),
                               input.size()) == 1;
    // Everything allocated above is freed in reverse order, on success and on failure alike.
    EVP_MD_CTX_free(md);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return ok;
}

TEST(WebPush, VapidTokenIsSignedForTheEndpointsOrigin) {
    auto vapid = generate_ec_key();
    // The endpoint has a port, a path and a query, so the audience claim must keep only the
    // scheme, host and port.
    auto header = vapid_authorization("https://push.example.net:8443/send/abc?x=1", "mailto:ops@example.com", vapid, 1900000000);
    ASSERT_TRUE(header);
    // The header has the form `vapid t=<token>, k=<public key>`; 8 is the length of `vapid t=`.
    auto t = header->find("vapid t="), k = header->find(", k=");
    ASSERT_EQ(t, 0u);
    ASSERT_NE(k, std::string::npos);
    auto token = header->substr(8, k - 8);
    EXPECT_EQ(header->substr(k + 4), core::base64url_encode(vapid.public_key));
    // A JWT is three base64url parts; the first and last dots separate them.
    auto dot1 = token.find('.'), dot2 = token.rfind('.');
    auto head = nlohmann::json::parse(b64(token.substr(0, dot1)));
    auto claims = nlohmann::json::parse(b64(token.substr(dot1 + 1, dot2 - dot1 - 1)));
    // nlohmann::json objects compare by content, so the order of keys does not matter here.
    EXPECT_EQ(head, nlohmann::json({{"typ", "JWT"}, {"alg", "ES256"}}));
    EXPECT_EQ(claims,
              nlohmann::json({{"aud", "https://push.example.net:8443"}, {"exp", 1900000000}, {"sub", "mailto:ops@example.com"}}));
    auto signature = b64(token.substr(dot2 + 1));
    // The signed input is the header and claims parts with their dot, everything before the last
    // dot.
    EXPECT_TRUE(verify_es256(vapid.public_key, token.substr(0, dot2), signature));
    // The same signature must fail under an unrelated key, which shows the check can fail.
    EXPECT_FALSE(verify_es256(generate_ec_key().public_key, token.substr(0, dot2), signature));

    // A plain-http endpoint gets no token.
    EXPECT_FALSE(vapid_authorization("http://push.example.net/x", "mailto:a@b", vapid, 1));
}

TEST(WebPush, EndpointsAndAddresses) {
    struct Case {
        std::string endpoint;
        std::optional<std::string> origin;
    };
    // The origin keeps an explicit port and IPv6 brackets, and needs no path. A non-https scheme,
    // an empty host or user info in the authority gives no origin.
    for (const auto& c : std::vector<Case>{{"https://fcm.googleapis.com/fcm/send/abc", "https://fcm.googleapis.com"},
                                           {"https://[2001:db8::1]:444/x", "https://[2001:db8::1]:444"},
                                           {"https://host.example", "https://host.example"},
                                           {"http://host.example/x", std::nullopt},
                                           {"https:///x", std::nullopt},
                                           {"https://user@host.example/x", std::nullopt},
                                           {"ftp://host.example/x", std::nullopt}})
        EXPECT_EQ(endpoint_origin(c.endpoint), c.origin) << c.endpoint;

    // Loopback, RFC 1918, link-local, shared, unspecified, multicast, unique-local and
    // documentation ranges count as private. So do IPv4 addresses embedded in IPv6 through
    // mapping, compatibility, 6to4 or NAT64. Strings that are not a plain full address, such as
    // `127.1` or `[::1]`, count as private too.
    for (const char* a : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254", "100.64.0.1",
                          "0.0.0.0", "224.0.0.1", "::1", "::", "fc00::1", "fd12::1", "fe80::1", "::ffff:127.0.0.1",
                          "::ffff:10.0.0.1", "ff02::1", "not-an-address", "127.1", "[::1]",
                          // documentation
                          "192.0.2.1", "198.51.100.7", "203.0.113.255", "2001:db8::1", "3fff:fff::1",
                          // IPv4-compatible, whatever address it holds
                          "::127.0.0.1", "::0.0.0.1", "::10.0.0.1", "::8.8.8.8", "0:0:0:0:0:0:7f00:1", "::ffff:169.254.169.254",
                          "0:0:0:0:0:ffff:7f00:1",
                          // site-local, discard-only
                          "fec0::1", "feff:ffff::1", "100::1", "100::ffff:ffff:ffff:ffff",
                          // 6to4 and NAT64 around a private IPv4 address
                          "2002:7f00:1::1", "2002:a00:1::", "2002:c0a8:101:ffff::1", "2002:a9fe:a9fe::", "64:ff9b::7f00:1",
                          "64:ff9b::a9fe:a9fe", "64:ff9b:1::a00:1", "64:ff9b:1:7f00:0:100::", "64:ff9b:1:808:8:808:a00:1"})
        EXPECT_TRUE(is_private_address(a)) << a;
    // Addresses just outside each private range, and embedded public IPv4 addresses, must be
    // allowed.
    for (const char* a : {"8.8.8.8", "172.32.0.1", "100.128.0.1", "142.250.1.1", "2607:f8b0:4005::200e", "::ffff:8.8.8.8",
                          "192.0.3.1", "198.51.101.1", "203.0.114.1", "2001:db9::1", "4000::1", "100:0:0:1::1", "2002:808:808::1",
                          "64:ff9b::808:808", "64:ff9b:1:808:8:808:808:808"})
        EXPECT_FALSE(is_private_address(a)) << a;

    PushSettings settings;
    for (const char* e : {"https://127.0.0.1:9/x", "https://[::1]:9/x", "https://10.0.0.8/x", "https://localhost:9/x"}) {
        // Status 0 means no HTTP reply was received; the refusal happens before any request,
        // whether the host is an address or the name localhost.
        auto reply = post_push({e, "vapid t=x, k=y", "body", 60}, settings);
        EXPECT_EQ(reply.status, 0) << e;
        EXPECT_EQ(reply.error, "the push service is at a private address") << e;
    }
    // The scheme is checked even when the address is public.
    EXPECT_EQ(post_push({"http://8.8.8.8/x", "a", "b", 60}, settings).error, "not an https endpoint");
}

// Every spelling of a loopback address, and every host form the transfer library would decode into
// one, is refused before a connection is made. Only loopback addresses are ever connected to here;
// names are ones the hosts file answers.
TEST(WebPush, NoHostFormReachesALoopbackListener) {
    // Only the IPv4 listeners are required; the IPv6 forms are tried only if `::1` could be bound.
    LoopbackListener v4(AF_INET, "127.0.0.1"), other(AF_INET, "127.3.4.5"), v6(AF_INET6, "::1");
    ASSERT_GE(v4.fd, 0);
    ASSERT_GE(other.fd, 0);
    const std::string private_address = "the push service is at a private address";
    const std::string not_plain = "the push service's host is not a plain name or address";
    // Each form names the listener it would reach and the refusal it expects. The error refers to
    // one of the two strings above, which outlive the vector.
    struct Form {
        const LoopbackListener* at;
        std::string host;
        const std::string& error;
    };
    std::vector<Form> forms;
    for (const char* h :
         {"127.0.0.1", "127.1", "127.0.1", "0x7f.0.0.1", "0x7F000001", "2130706433", "0177.0.0.01", "localhost", "LocalHost",
          "0.0.0.0", "0", "[::ffff:127.0.0.1]", "[::ffff:7f00:1]", "[0:0:0:0:0:ffff:127.0.0.1]", "[::ffff:0.0.0.0]"})
        forms.push_back({&v4, h, private_address});
    // Percent-encoding, fullwidth letters, an embedded NUL and zone ids are refused as not plain,
    // before any decoding.
    for (const char* h : {"127%2e0%2e0%2e1", "%31%32%37.0.0.1", "local%68ost", "localhost%2e", "%6C%6F%63%61%6C%68%6F%73%74",
                          "\xef\xbd\x8c\xef\xbd\x8f\xef\xbd\x83\xef\xbd\x81\xef\xbd\x8c\xef\xbd\x88\xef\xbd\x8f\xef\xbd\x93\xef"
                          "\xbd\x94", // fullwidth
                          "127.0.0.1%00.example", "[::ffff:127.0.0.1%25lo]"})
        forms.push_back({&v4, h, not_plain});
    // In `127.3.1029` the last part fills the low 16 bits: 1029 = 4·256 + 5, giving 127.3.4.5.
    // Likewise 2130904069 is 0x7f030405.
    for (const char* h : {"127.3.4.5", "2130904069", "0x7f030405", "127.3.1029", "[::ffff:127.3.4.5]"})
        forms.push_back({&other, h, private_address});
    if (v6.fd >= 0) {
        for (const char* h : {"[::1]", "[0:0:0:0:0:0:0:1]", "[0000:0000:0000:0000:0000:0000:0000:0001]", "[::0:1]", "[0::1]",
                              "[0:0::0:1]", "[::0.0.0.1]", "[::]", "localhost"})
            forms.push_back({&v6, h, private_address});
        for (const char* h : {"[::1%25lo]", "[::1%lo]", "[%3A%3A1]", "[::%31]"}) forms.push_back({&v6, h, not_plain});
    }

    PushSettings settings;
    // The time-out bounds the test's run time if a form were wrongly let through.
    settings.timeout = std::chrono::milliseconds(2000);
    for (const auto& f : forms) {
        // The port is the listener's own, so any form that slipped through would be counted by
        // that listener.
        auto endpoint = "https://" + f.host + ":" + std::to_string(f.at->port) + "/push/x";
        auto reply = post_push({endpoint, "vapid t=x, k=y", "body", 60}, settings);
        EXPECT_EQ(reply.status, 0) << endpoint;
        EXPECT_EQ(reply.error, f.error) << endpoint;
    }
    // Zero connections shows every form was stopped before connecting, not merely failed
    // afterwards.
    EXPECT_EQ(v4.connections(), 0);
    EXPECT_EQ(other.connections(), 0);
    EXPECT_EQ(v6.connections(), 0);

    // The listeners do count: allowed, a form reaches its listener (and waits there for TLS until the time-out).
    settings.allow_private = true;
    // The listener never answers TLS, so each request ends in a time-out error; a short one keeps
    // the test quick.
    settings.timeout = std::chrono::milliseconds(300);
    EXPECT_NE(post_push({"https://127.1:" + std::to_string(v4.port) + "/x", "a", "b", 60}, settings).error, "");
    EXPECT_NE(post_push({"https://0x7f.3.4.5:" + std::to_string(other.port) + "/x", "a", "b", 60}, settings).error, "");
    // Exactly one connection each shows the counters see a real attempt.
    EXPECT_EQ(v4.connections(), 1);
    EXPECT_EQ(other.connections(), 1);
}

TEST(WebPush, PayloadFitsOneRecord) {
    auto small = nlohmann::json::parse(push_payload("Hi", "there", "/"));
    EXPECT_EQ(small, nlohmann::json({{"title", "Hi"}, {"body", "there"}, {"url", "/"}}));
    std::string long_body;
    // Each repetition is 3 bytes of UTF-8 and grows when JSON escapes the quote, far beyond the
    // 3000-byte limit.
    for (int i = 0; i < 3000; ++i) long_body += "é\"";
    auto big = push_payload("Hi", long_body, "/");
    EXPECT_LE(big.size(), 3000u);
    // parse throws if the cut split a UTF-8 sequence or an escape.
    auto parsed = nlohmann::json::parse(big); // still whole UTF-8 and JSON
    EXPECT_EQ(parsed["title"], "Hi");
    EXPECT_TRUE(encrypt_aes128gcm(big, b64(ua_public), b64(auth_secret)));

    // A long title (a long display name) is shortened too, and a short body kept whole; with both
    // long, each keeps a part.
    std::string long_title(5000, 'N');
    std::string control_title;
    for (int i = 0; i < 1000; ++i) control_title += "\x01✓";
    for (const auto& [title, body] : std::vector<std::pair<std::string, std::string>>{
             {long_title, "there"}, {control_title, "there"}, {long_title, long_body}}) {
        auto payload = push_payload(title, body, "/chat");
        EXPECT_LE(payload.size(), 3000u);
        EXPECT_TRUE(encrypt_aes128gcm(payload, b64(ua_public), b64(auth_secret)));
        auto p = nlohmann::json::parse(payload);
        auto t = p["title"].get<std::string>(), b = p["body"].get<std::string>();
        EXPECT_GT(t.size(), 100u);
        // A shortened title must be a prefix of the original followed by the 3-byte UTF-8
        // ellipsis.
        EXPECT_EQ(title.substr(0, t.size() - std::string("…").size()) + "…", t);
        // A short body stays whole while the long title is shortened.
        if (body == "there") {
            EXPECT_EQ(b, "there");
        } else {
            EXPECT_GT(b.size(), 100u);
        }
        EXPECT_EQ(p["url"], "/chat");
    }
}

} // namespace
