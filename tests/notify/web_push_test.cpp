// Web push encryption on RFC 8291's worked example, VAPID tokens checked with OpenSSL's verifier, and
// the address and endpoint checks of the sender.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <nlohmann/json.hpp>

#include "core/base64url.h"
#include "notify/push_sender.h"
#include "notify/web_push.h"

using namespace vantry;
using namespace vantry::notify;

namespace {

std::string b64(const std::string& text) { return auth::base64url_decode(text).value(); }

// RFC 8291, Appendix A.
const std::string plaintext = "When I grow up, I want to be a watermelon";
const std::string as_private = "yfWPiYE-n46HLnH0KqZOF1fJJU3MYrct3AELtAQ-oRw";
const std::string as_public = "BP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A8";
const std::string ua_public = "BCVxsr7N_eNgVRqvHtD0zTZsEc6-VV-JvLexhqUzORcxaOzi6-AYWXvTBHm4bjyPjs7Vd8pZGH6SRpkNtoIAiw4";
const std::string salt = "DGv6ra1nlYgDCS1FRnbzlw";
const std::string auth_secret = "BTBZMqHH6r4Tts7J_aSIgg";
const std::string message =
    "DGv6ra1nlYgDCS1FRnbzlwAAEABBBP4z9KsN6nGRTbVYI_c7VJSPQTBtkgcy27mlmlMoZIIgDll6e3vCYLocInmYWAmS6TlzAC8wEqKK6PBru3jl7A_yl95bQpu6cVPTpK4Mqgkf1CXztLVBSt2Ks3oZwbuwXPXLWyouBWLVWGNWQexSgSxsj_Qulcy4a-fN";

TEST(WebPush, EncryptsTheWorkedExampleOfRfc8291) {
    auto sender = ec_key_from_private(b64(as_private));
    ASSERT_TRUE(sender);
    EXPECT_EQ(auth::base64url_encode(sender->public_key), as_public);
    auto body = encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret), b64(salt), sender);
    ASSERT_TRUE(body);
    EXPECT_EQ(auth::base64url_encode(*body), message);
}

TEST(WebPush, FreshSaltAndKeyEachTimeAndUnusableKeysRefused) {
    auto a = encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret));
    auto b = encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->substr(0, 16), b->substr(0, 16));     // salt
    EXPECT_NE(a->substr(21, 65), b->substr(21, 65));   // the sender's one-time public key
    EXPECT_EQ(a->size(), 16u + 4 + 1 + 65 + plaintext.size() + 1 + 16);

    auto off_curve = b64(ua_public);
    off_curve[40] ^= 1;
    EXPECT_FALSE(encrypt_aes128gcm(plaintext, off_curve, b64(auth_secret)));
    EXPECT_FALSE(encrypt_aes128gcm(plaintext, b64(ua_public).substr(0, 33), b64(auth_secret)));
    EXPECT_FALSE(encrypt_aes128gcm(plaintext, b64(ua_public), b64(auth_secret).substr(0, 8)));
    EXPECT_FALSE(encrypt_aes128gcm(std::string(4080, 'x'), b64(ua_public), b64(auth_secret)));
    EXPECT_FALSE(ec_key_from_private(std::string(32, '\0')));
    EXPECT_FALSE(ec_key_from_private(std::string(32, '\xff'))); // above the group order
}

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
    ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
    unsigned char* der = nullptr;
    int der_len = i2d_ECDSA_SIG(sig, &der);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = raw_signature.size() == 64 && key && EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(md, der, static_cast<std::size_t>(der_len),
                               reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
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
    auto header = vapid_authorization("https://push.example.net:8443/send/abc?x=1", "mailto:ops@example.com", vapid, 1900000000);
    ASSERT_TRUE(header);
    auto t = header->find("vapid t="), k = header->find(", k=");
    ASSERT_EQ(t, 0u);
    ASSERT_NE(k, std::string::npos);
    auto token = header->substr(8, k - 8);
    EXPECT_EQ(header->substr(k + 4), auth::base64url_encode(vapid.public_key));
    auto dot1 = token.find('.'), dot2 = token.rfind('.');
    auto head = nlohmann::json::parse(b64(token.substr(0, dot1)));
    auto claims = nlohmann::json::parse(b64(token.substr(dot1 + 1, dot2 - dot1 - 1)));
    EXPECT_EQ(head, nlohmann::json({{"typ", "JWT"}, {"alg", "ES256"}}));
    EXPECT_EQ(claims, nlohmann::json({{"aud", "https://push.example.net:8443"}, {"exp", 1900000000}, {"sub", "mailto:ops@example.com"}}));
    auto signature = b64(token.substr(dot2 + 1));
    EXPECT_TRUE(verify_es256(vapid.public_key, token.substr(0, dot2), signature));
    EXPECT_FALSE(verify_es256(generate_ec_key().public_key, token.substr(0, dot2), signature));

    EXPECT_FALSE(vapid_authorization("http://push.example.net/x", "mailto:a@b", vapid, 1));
}

TEST(WebPush, EndpointsAndAddresses) {
    struct Case {
        std::string endpoint;
        std::optional<std::string> origin;
    };
    for (const auto& c : std::vector<Case>{{"https://fcm.googleapis.com/fcm/send/abc", "https://fcm.googleapis.com"},
                                           {"https://[2001:db8::1]:444/x", "https://[2001:db8::1]:444"},
                                           {"https://host.example", "https://host.example"},
                                           {"http://host.example/x", std::nullopt},
                                           {"https:///x", std::nullopt},
                                           {"https://user@host.example/x", std::nullopt},
                                           {"ftp://host.example/x", std::nullopt}})
        EXPECT_EQ(endpoint_origin(c.endpoint), c.origin) << c.endpoint;

    for (const char* a : {"127.0.0.1", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.1.1", "169.254.169.254",
                          "100.64.0.1", "0.0.0.0", "224.0.0.1", "::1", "::", "fc00::1", "fd12::1", "fe80::1",
                          "::ffff:127.0.0.1", "::ffff:10.0.0.1", "ff02::1", "not-an-address"})
        EXPECT_TRUE(is_private_address(a)) << a;
    for (const char* a : {"8.8.8.8", "172.32.0.1", "100.128.0.1", "142.250.1.1", "2607:f8b0:4005::200e", "::ffff:8.8.8.8"})
        EXPECT_FALSE(is_private_address(a)) << a;

    PushSettings settings;
    for (const char* e : {"https://127.0.0.1:9/x", "https://[::1]:9/x", "https://10.0.0.8/x", "https://localhost:9/x"}) {
        auto reply = post_push({e, "vapid t=x, k=y", "body", 60}, settings);
        EXPECT_EQ(reply.status, 0) << e;
        EXPECT_EQ(reply.error, "the push service is at a private address") << e;
    }
    EXPECT_EQ(post_push({"http://8.8.8.8/x", "a", "b", 60}, settings).error, "not an https endpoint");
}

TEST(WebPush, PayloadFitsOneRecord) {
    auto small = nlohmann::json::parse(push_payload("Hi", "there", "/"));
    EXPECT_EQ(small, nlohmann::json({{"title", "Hi"}, {"body", "there"}, {"url", "/"}}));
    std::string long_body;
    for (int i = 0; i < 3000; ++i) long_body += "é\"";
    auto big = push_payload("Hi", long_body, "/");
    EXPECT_LE(big.size(), 3000u);
    auto parsed = nlohmann::json::parse(big); // still whole UTF-8 and JSON
    EXPECT_EQ(parsed["title"], "Hi");
    EXPECT_TRUE(encrypt_aes128gcm(big, b64(ua_public), b64(auth_secret)));
}

} // namespace
