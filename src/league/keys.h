// Ed25519 keys (libsodium): this board's pair, the hub's and the members'
// public keys, kept as one line of hex each.
#pragma once
#include <array>
#include <string>

namespace league {

using PublicKey = std::array<unsigned char, 32>;
using SecretKey = std::array<unsigned char, 64>;

// Starts libsodium; raises when it cannot.
void InitCrypto();

// Makes a new pair and writes both files, mode 0600; never overwrites one.
void GenerateKeys(const std::string& secretPath, const std::string& publicPath);

SecretKey LoadSecretKey(const std::string& path);
PublicKey LoadPublicKey(const std::string& path);
// The public key from its hex text (a roster line's field); false when it is not one.
bool ParsePublicKey(const std::string& hex, PublicKey& key);
std::string ToHex(const unsigned char* bytes, size_t size);

}  // namespace league
