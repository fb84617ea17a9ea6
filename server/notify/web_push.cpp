#include "notify/web_push.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/param_build.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/base64url.h"
#include "core/crypto.h"

namespace vantry::notify {
namespace {

template <auto F>
struct Deleter {
    template <class T>
    void operator()(T* p) const {
        F(p);
    }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using GroupPtr = std::unique_ptr<EC_GROUP, Deleter<EC_GROUP_free>>;
using PointPtr = std::unique_ptr<EC_POINT, Deleter<EC_POINT_free>>;
using BldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;

const unsigned char* bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A key from its parts: the public point alone, or the private scalar with it.
PkeyPtr make_key(const std::string& public_key, const std::string* private_key) {
    BldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld) return nullptr;
    BnPtr priv;
    if (!OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, public_key.data(), public_key.size()))
        return nullptr;
    if (private_key) {
        priv.reset(BN_bin2bn(bytes(*private_key), static_cast<int>(private_key->size()), nullptr));
        if (!priv || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get())) return nullptr;
    }
    ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(ctx.get(), &key, private_key ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return nullptr;
    PkeyPtr out(key);
    // fromdata takes a point as given; a public check refuses one off the curve.
    PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) != 1) return nullptr;
    return out;
}

std::optional<std::string> ecdh(const EcKeyPair& mine, const std::string& peer_public) {
    if (peer_public.size() != 65 || peer_public[0] != 0x04) return std::nullopt;
    auto own = make_key(mine.public_key, &mine.private_key);
    auto peer = make_key(peer_public, nullptr);
    if (!own || !peer) return std::nullopt;
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    std::size_t n = 0;
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &n) <= 0)
        return std::nullopt;
    std::string secret(n, '\0');
    if (EVP_PKEY_derive(ctx.get(), reinterpret_cast<unsigned char*>(secret.data()), &n) <= 0) return std::nullopt;
    secret.resize(n);
    return secret;
}

// HKDF (RFC 5869) with SHA-256, for outputs of at most one block.
std::string hkdf(const std::string& salt, const std::string& ikm, const std::string& info, std::size_t length) {
    auto prk = core::hmac_sha256(salt, ikm);
    return core::hmac_sha256(prk, info + '\x01').substr(0, length);
}

std::optional<std::string> aes128gcm_seal(const std::string& key, const std::string& nonce, const std::string& plain) {
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1)
        return std::nullopt;
    std::string out(plain.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_EncryptUpdate(ctx.get(), o, &n, bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), o + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, o + n + tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail) + 16);
    return out;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

constexpr std::uint32_t record_size = 4096;

} // namespace

EcKeyPair generate_ec_key() {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) throw std::runtime_error("cannot make a P-256 key");
    BIGNUM* priv = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &priv) != 1)
        throw std::runtime_error("cannot read a P-256 key");
    BnPtr owned(priv);
    std::string scalar(32, '\0');
    BN_bn2binpad(priv, reinterpret_cast<unsigned char*>(scalar.data()), 32);
    auto pair = ec_key_from_private(scalar);
    if (!pair) throw std::runtime_error("cannot read a P-256 key");
    return *pair;
}

std::optional<EcKeyPair> ec_key_from_private(const std::string& private_key) {
    if (private_key.size() != 32) return std::nullopt;
    GroupPtr group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    BnPtr scalar(BN_bin2bn(bytes(private_key), 32, nullptr));
    if (!group || !scalar || BN_is_zero(scalar.get()) || BN_cmp(scalar.get(), EC_GROUP_get0_order(group.get())) >= 0)
        return std::nullopt;
    PointPtr point(EC_POINT_new(group.get()));
    if (!point || EC_POINT_mul(group.get(), point.get(), scalar.get(), nullptr, nullptr, nullptr) != 1) return std::nullopt;
    std::string pub(65, '\0');
    if (EC_POINT_point2oct(group.get(), point.get(), POINT_CONVERSION_UNCOMPRESSED, reinterpret_cast<unsigned char*>(pub.data()),
                           pub.size(), nullptr) != 65)
        return std::nullopt;
    return EcKeyPair{private_key, pub};
}

std::optional<std::string> encrypt_aes128gcm(const std::string& plaintext, const std::string& ua_public,
                                             const std::string& auth_secret, const std::optional<std::string>& salt_in,
                                             const std::optional<EcKeyPair>& sender_in) {
    if (auth_secret.size() != 16) return std::nullopt;
    // One record: the plaintext, the last-record delimiter and the tag must fit the record size.
    if (plaintext.size() + 1 + 16 > record_size) return std::nullopt;
    auto salt = salt_in.value_or(core::random_bytes(16));
    if (salt.size() != 16) return std::nullopt;
    auto sender = sender_in ? *sender_in : generate_ec_key();
    auto shared = ecdh(sender, ua_public);
    if (!shared) return std::nullopt;
    // RFC 8291 section 3.4: the input key material binds both public keys and the auth secret.
    auto key_info = std::string("WebPush: info") + '\0' + ua_public + sender.public_key;
    auto ikm = hkdf(auth_secret, *shared, key_info, 32);
    auto cek = hkdf(salt, ikm, std::string("Content-Encoding: aes128gcm") + '\0', 16);
    auto nonce = hkdf(salt, ikm, std::string("Content-Encoding: nonce") + '\0', 12);
    auto sealed = aes128gcm_seal(cek, nonce, plaintext + '\x02');
    if (!sealed) return std::nullopt;
    return salt + be32(record_size) + static_cast<char>(sender.public_key.size()) + sender.public_key + *sealed;
}

std::optional<std::string> endpoint_origin(const std::string& endpoint) {
    static const std::string scheme = "https://";
    if (endpoint.rfind(scheme, 0) != 0) return std::nullopt;
    auto end = endpoint.find_first_of("/?#", scheme.size());
    auto authority = endpoint.substr(scheme.size(), end == std::string::npos ? std::string::npos : end - scheme.size());
    if (authority.empty() || authority.find('@') != std::string::npos) return std::nullopt;
    for (char c : authority)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\\') return std::nullopt;
    return scheme + authority;
}

std::optional<std::string> vapid_authorization(const std::string& endpoint, const std::string& subject, const EcKeyPair& vapid,
                                               std::int64_t expires_at) {
    auto audience = endpoint_origin(endpoint);
    if (!audience) return std::nullopt;
    nlohmann::json header = {{"typ", "JWT"}, {"alg", "ES256"}};
    nlohmann::json claims = {{"aud", *audience}, {"exp", expires_at}, {"sub", subject}};
    auto input = core::base64url_encode(header.dump()) + "." + core::base64url_encode(claims.dump());

    auto key = make_key(vapid.public_key, &vapid.private_key);
    MdCtxPtr md(EVP_MD_CTX_new());
    std::size_t n = 0;
    if (!key || !md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &n, bytes(input), input.size()) != 1)
        return std::nullopt;
    std::string der(n, '\0');
    if (EVP_DigestSign(md.get(), reinterpret_cast<unsigned char*>(der.data()), &n, bytes(input), input.size()) != 1)
        return std::nullopt;
    // JWS wants r and s as two 32-byte numbers, not OpenSSL's DER sequence.
    const unsigned char* p = bytes(der);
    std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG_free>> sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(n)));
    if (!sig) return std::nullopt;
    std::string raw(64, '\0');
    auto* r = reinterpret_cast<unsigned char*>(raw.data());
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), r, 32) != 32 || BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), r + 32, 32) != 32)
        return std::nullopt;
    return "vapid t=" + input + "." + core::base64url_encode(raw) + ", k=" + core::base64url_encode(vapid.public_key);
}

} // namespace vantry::notify
