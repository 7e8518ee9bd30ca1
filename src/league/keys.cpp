#include "league/keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "league/leaguefiles.h"
#include "league/names.h"

namespace league {

namespace {

constexpr size_t KEY_FILE_LIMIT = 4096;

// Written only when the file is new, so an existing key is never lost.
void WriteNewKeyFile(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw LeagueError("cannot create " + path + ": " + std::strerror(errno));
    ssize_t n = ::write(fd, text.data(), text.size());
    bool ok = n == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    int e = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(path.c_str());
        throw LeagueError("cannot write " + path + ": " + std::strerror(n < 0 ? e : ENOSPC));
    }
}

template <size_t N>
bool FromHex(const std::string& hex, std::array<unsigned char, N>& out) {
    size_t len = 0;
    return hex.size() == 2 * N &&
           sodium_hex2bin(out.data(), N, hex.data(), hex.size(), nullptr, &len, nullptr) == 0 &&
           len == N;
}

}  // namespace

void InitCrypto() {
    if (sodium_init() < 0) throw LeagueError("libsodium could not start");
}

std::string ToHex(const unsigned char* bytes, size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

void GenerateKeys(const std::string& secretPath, const std::string& publicPath) {
    if (::access(secretPath.c_str(), F_OK) == 0 || ::access(publicPath.c_str(), F_OK) == 0)
        throw LeagueError("a key file already exists: " + secretPath + " or " + publicPath);
    PublicKey pk;
    SecretKey sk;
    crypto_sign_keypair(pk.data(), sk.data());
    WriteNewKeyFile(secretPath, ToHex(sk.data(), sk.size()) + "\n");
    sodium_memzero(sk.data(), sk.size());
    WriteNewKeyFile(publicPath, ToHex(pk.data(), pk.size()) + "\n");
}

SecretKey LoadSecretKey(const std::string& path) {
    SecretKey key;
    if (!FromHex(Trim(ReadFile(path, KEY_FILE_LIMIT)), key))
        throw LeagueError("not a secret key: " + path);
    return key;
}

PublicKey LoadPublicKey(const std::string& path) {
    PublicKey key;
    if (!ParsePublicKey(Trim(ReadFile(path, KEY_FILE_LIMIT)), key))
        throw LeagueError("not a public key: " + path);
    return key;
}

bool ParsePublicKey(const std::string& hex, PublicKey& key) { return FromHex(hex, key); }

}  // namespace league
