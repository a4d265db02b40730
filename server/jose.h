// Signed JSON web tokens with RS256, on OpenSSL: the tool's own RSA key (made
// once into the state folder, its owner's only), its public part as a JSON
// web key set, the checking of a platform's signed token against the keys it
// publishes, and the signing of the tool's own tokens. Only the signature and
// the base64url framing are handled here; the claims are plain JSON for the
// caller to check.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace server::jose {

std::string base64url_encode(std::string_view bytes);
// nullopt when `text` is not base64url (padding is allowed).
std::optional<std::string> base64url_decode(std::string_view text);

// A token taken apart, its signature not yet checked.
struct Token {
  nlohmann::json header;
  nlohmann::json claims;
  std::string signed_part;  // "HEADER.PAYLOAD" as it came
  std::string signature;    // the bytes
};
// nullopt when the text is not three base64url parts of which the first two
// are JSON objects.
std::optional<Token> split(std::string_view token);

// Whether `signature` is an RS256 signature of `data` by the RSA public key
// of the JSON web key `jwk` (kty RSA, n, e); false for any other key.
bool verify_rs256(const nlohmann::json& jwk, std::string_view data, std::string_view signature);

// The tool's RSA key pair.
class ToolKey {
 public:
  // Reads the key of FILE, or makes a new one there (mode 0600) when it is
  // not there; a file that holds no key throws.
  static ToolKey load_or_make(const std::filesystem::path& file);
  ToolKey(ToolKey&&) noexcept;
  ToolKey& operator=(ToolKey&&) noexcept;
  ~ToolKey();

  const std::string& kid() const { return kid_; }
  // The public key as a JSON web key set of one key, with its kid.
  nlohmann::json jwks() const;
  // A token of `claims` signed with RS256, its header naming the kid.
  std::string sign(const nlohmann::json& claims) const;

 private:
  struct Key;
  explicit ToolKey(std::unique_ptr<Key> key);
  std::unique_ptr<Key> key_;
  std::string kid_;
};

}  // namespace server::jose
