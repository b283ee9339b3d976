// The Data Encryption Standard (FIPS 46) on single 64-bit blocks, and ECB over
// byte strings. Bit 1 of a block is the most significant bit of its first byte.
// Used for the saved password only; it is not meant to protect anything more.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace tavik::des {

class KeySchedule
{
public:
    // key: 8 bytes, parity bits ignored.
    explicit KeySchedule(std::uint64_t key);

    std::uint64_t encryptBlock(std::uint64_t block) const;
    std::uint64_t decryptBlock(std::uint64_t block) const;

private:
    std::uint64_t crypt(std::uint64_t block, bool decrypt) const;
    std::array<std::uint64_t, 16> m_subkeys{};
};

// The key as the saved-password format prepares it: extended with zero bytes
// to 8 bytes when shorter, and only the first 8 bytes used.
std::uint64_t prepareKey(QByteArrayView key);

// data extended with zero bytes to a multiple of 8 (empty stays empty), each
// block enciphered on its own.
QByteArray ecbEncrypt(QByteArrayView data, QByteArrayView key);

// Each complete 8-byte block deciphered on its own; a trailing partial block
// is ignored.
QByteArray ecbDecrypt(QByteArrayView data, QByteArrayView key);

} // namespace tavik::des
