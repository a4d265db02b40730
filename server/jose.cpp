/*
 * Checks incoming RS256 tokens and signs outgoing ones, with OpenSSL doing the RSA work and the
 * hashing. An incoming token goes through split, which undoes the base64url and keeps the signed
 * text as it came, and then to verify_rs256 with a JSON web key; split alone proves nothing about
 * the sender. For outgoing tokens, ToolKey::load_or_make gets the private key, the constructor
 * derives the kid from its public half, and sign and jwks both carry that kid, so that a receiver
 * can match token and key.
 */
#include "server/jose.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace server::jose {

namespace {

// These deleters let unique_ptr hold OpenSSL objects, so that an early return or a throw below
// still frees what was made before it.
struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeMd {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeBn {
  void operator()(BIGNUM* number) const { BN_free(number); }
};
struct FreeParams {
  void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};
struct FreeBuilder {
  void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct FreeKeyContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using BnPtr = std::unique_ptr<BIGNUM, FreeBn>;

BnPtr bignum(std::string_view bytes) {
  return BnPtr(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<int>(bytes.size()), nullptr));
}

// Gives the shortest big-endian form, without leading zero bytes: 65537 comes out as the three
// bytes 01 00 01, which base64url_encode turns into AQAB.
std::string bytes_of(const BIGNUM* number) {
  std::string out(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

// The RSA public key of n and e (the big-endian bytes).
KeyPtr rsa_public(std::string_view n, std::string_view e) {
  // The builder keeps only pointers to the pushed numbers until OSSL_PARAM_BLD_to_param copies
  // them, so modulus and exponent have to live past that call.
  const BnPtr modulus = bignum(n);
  const BnPtr exponent = bignum(e);
  if (!modulus || !exponent) return nullptr;
  const std::unique_ptr<OSSL_PARAM_BLD, FreeBuilder> builder(OSSL_PARAM_BLD_new());
  if (!builder || !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) ||
      !OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()))
    return nullptr;
  const std::unique_ptr<OSSL_PARAM, FreeParams> params(OSSL_PARAM_BLD_to_param(builder.get()));
  const std::unique_ptr<EVP_PKEY_CTX, FreeKeyContext> context(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
      EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
    return nullptr;
  return KeyPtr(key);
}

std::string rsa_part(EVP_PKEY* key, const char* name) {
  BIGNUM* number = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &number) != 1) throw std::runtime_error("not an RSA key");
  const BnPtr owned(number);
  return bytes_of(owned.get());
}

std::string sha256(std::string_view data) {
  std::string digest(EVP_MAX_MD_SIZE, '\0');
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
             EVP_sha256(), nullptr);
  digest.resize(length);
  return digest;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  // EVP_EncodeBlock writes four characters for every started group of three bytes, and a closing
  // NUL (the + 1). For a 32-byte digest that is 4 * 11 + 1 = 45; the call returns 44, and without
  // the one = sign 43 characters stay.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Rewritten into the standard alphabet for EVP_DecodeBlock. The + and / of standard base64 are
  // refused here, as are spaces and line breaks.
  std::string standard;
  standard.reserve(text.size() + 3);
  for (const char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain)
      standard += c;
    else if (c == '-')
      standard += '+';
    else if (c == '_')
      standard += '/';
    else
      return std::nullopt;
  }
  // One character left over holds just 6 bits, too few for a byte.
  if (standard.size() % 4 == 1) return std::nullopt;
  // The outer % 4 turns 4 into 0 when the length already fits. EVP_DecodeBlock counts padding as
  // zero bytes of output, so as many are cut off at the end: 43 characters get one =, decode to 33
  // bytes and leave 32.
  const std::size_t padding = (4 - standard.size() % 4) % 4;
  standard.append(padding, '=');
  std::string out(standard.size() / 4 * 3, '\0');
  const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                     reinterpret_cast<const unsigned char*>(standard.data()),
                                     static_cast<int>(standard.size()));
  if (length < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length) - padding);
  return out;
}

std::optional<Token> split(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
    return std::nullopt;
  const auto header = base64url_decode(token.substr(0, first));
  const auto claims = base64url_decode(token.substr(first + 1, second - first - 1));
  const auto signature = base64url_decode(token.substr(second + 1));
  if (!header || !claims || !signature) return std::nullopt;
  Token parts;
  // With false as the last argument, bad JSON gives a discarded value in place of an exception;
  // is_object is false for it.
  parts.header = nlohmann::json::parse(*header, nullptr, false);
  parts.claims = nlohmann::json::parse(*claims, nullptr, false);
  if (!parts.header.is_object() || !parts.claims.is_object()) return std::nullopt;
  // The signature covers the text as it was sent. Dumping the parsed JSON again could change its
  // order or spacing, so the original characters are kept.
  parts.signed_part = std::string(token.substr(0, second));
  parts.signature = *signature;
  return parts;
}

bool verify_rs256(const nlohmann::json& jwk, std::string_view data, std::string_view signature) {
  if (!jwk.is_object() || jwk.value("kty", "") != "RSA" || !jwk.contains("n") ||
      !jwk.contains("e") || !jwk["n"].is_string() || !jwk["e"].is_string())
    return false;
  const auto n = base64url_decode(jwk["n"].get<std::string>());
  const auto e = base64url_decode(jwk["e"].get<std::string>());
  if (!n || !e) return false;
  const KeyPtr key = rsa_public(*n, *e);
  // Keys shorter than 2048 bits are not taken.
  if (!key || EVP_PKEY_get_bits(key.get()) < 2048) return false;
  // The hash is fixed to SHA-256 and the padding is OpenSSL's default for RSA, PKCS #1 v1.5;
  // together they are RS256. The alg in a token's header has no say here.
  const std::unique_ptr<EVP_MD_CTX, FreeMd> context(EVP_MD_CTX_new());
  if (!context ||
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                          data.size()) == 1;
}

struct ToolKey::Key {
  KeyPtr pkey;
};

ToolKey::ToolKey(std::unique_ptr<Key> key) : key_(std::move(key)) {
  // The JSON object keeps its keys sorted and dump adds no spaces, so the same key gives the same
  // text to hash. Another member or a different spacing would change the kid of every existing
  // key.
  const nlohmann::json thumbprint_of{
      {"e", base64url_encode(rsa_part(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_E))},
      {"kty", "RSA"},
      {"n", base64url_encode(rsa_part(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_N))}};
  // The key's thumbprint: the same key keeps the same kid across restarts.
  kid_ = base64url_encode(sha256(thumbprint_of.dump()));
}

// Defaulted here, where Key is a complete type that unique_ptr can delete. A ToolKey that was
// moved from holds no key, so jwks and sign must not be called on it.
ToolKey::ToolKey(ToolKey&&) noexcept = default;
ToolKey& ToolKey::operator=(ToolKey&&) noexcept = default;
ToolKey::~ToolKey() = default;

ToolKey ToolKey::load_or_make(const std::filesystem::path& file) {
  auto key = std::make_unique<Key>();
  if (const std::unique_ptr<BIO, FreeBio> in(BIO_new_file(file.c_str(), "r")); in) {
    key->pkey.reset(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    if (!key->pkey || EVP_PKEY_get_base_id(key->pkey.get()) != EVP_PKEY_RSA)
      throw std::runtime_error(file.string() + " holds no RSA private key");
    return ToolKey(std::move(key));
  }
  key->pkey.reset(EVP_RSA_gen(2048));
  if (!key->pkey) throw std::runtime_error("cannot make an RSA key");
  // Written whole under another name, then renamed: a server stopped in the
  // middle leaves no half key behind, and the key is never readable by others.
  const std::filesystem::path partial = file.string() + ".new";
  // A partial file left by an earlier stop would make the O_EXCL open fail. O_EXCL is needed
  // because the mode 0600 applies only to a file that open creates, not to one already there.
  std::filesystem::remove(partial);
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot write " + partial.string());
  const std::unique_ptr<BIO, FreeBio> out(BIO_new_fd(fd, BIO_CLOSE));
  // The order matters: the PEM text is written, flushed to the descriptor and forced to disk, all
  // before the rename gives the file its final name.
  const bool written = out &&
                       PEM_write_bio_PrivateKey(out.get(), key->pkey.get(), nullptr, nullptr, 0,
                                                nullptr, nullptr) == 1 &&
                       BIO_flush(out.get()) == 1 && ::fsync(fd) == 0;
  if (!written) {
    std::filesystem::remove(partial);
    throw std::runtime_error("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, file);
  return ToolKey(std::move(key));
}

nlohmann::json ToolKey::jwks() const {
  nlohmann::json key{{"kty", "RSA"},
                     {"alg", "RS256"},
                     {"use", "sig"},
                     {"kid", kid_},
                     {"e", base64url_encode(rsa_part(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_E))},
                     {"n", base64url_encode(rsa_part(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_N))}};
  nlohmann::json set = nlohmann::json::object();
  set["keys"] = nlohmann::json::array({std::move(key)});
  return set;
}

std::string ToolKey::sign(const nlohmann::json& claims) const {
  const nlohmann::json header{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid_}};
  const std::string data = base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
  const std::unique_ptr<EVP_MD_CTX, FreeMd> context(EVP_MD_CTX_new());
  // The first EVP_DigestSign call has no buffer and only asks for the greatest length; the second
  // signs and sets the real one. A 2048-bit key gives 256 bytes, which are 342 characters in
  // base64url.
  std::size_t length = 0;
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_->pkey.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    throw std::runtime_error("cannot sign");
  std::string signature(length, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
    throw std::runtime_error("cannot sign");
  signature.resize(length);
  return data + "." + base64url_encode(signature);
}

}  // namespace server::jose
