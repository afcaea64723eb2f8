#pragma once

#include <cstdint>

// Blowfish block cipher: the state bcrypt keys and the encryption of one 64-bit block.

// The cipher's state: the P-array and the four S-boxes.
struct TBlowfishData {
    uint32_t P[18];
    uint32_t S[4][256];
};

// The published initial values (the fractional hexadecimal digits of pi).
extern const uint32_t PBox[18];
extern const uint32_t SBox[4][256];

// Copies PBox and SBox into the state.
void BlowfishInitState(TBlowfishData& state);

// The word of the four bytes at `bytes`, big-endian: the cipher's order for a block's halves and
// bcrypt's for its salt.
inline uint32_t loadBigEndian(const void* bytes) {
    const auto* b = static_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Encrypts one 8-byte block: the bytes are two big-endian halves, left first.
void BlowfishEncryptECB(const TBlowfishData& state, const void* inBlock, void* outBlock);

// One encryption with the halves already in registers. Inline because bcrypt's key schedule runs
// it about a million times per hash; the round is written out so every lookup stays in locals.
inline void BlowfishEncryptBlock(const TBlowfishData& state, uint32_t& left, uint32_t& right) {
    const uint32_t* p = state.P;
    const uint32_t* s0 = state.S[0];
    const uint32_t* s1 = state.S[1];
    const uint32_t* s2 = state.S[2];
    const uint32_t* s3 = state.S[3];
    uint32_t l = left ^ p[0];
    uint32_t r = right;
#define MORVANE_BF_ROUND(a, b, n) \
    b ^= p[n] ^ (((s0[a >> 24] + s1[(a >> 16) & 0xFF]) ^ s2[(a >> 8) & 0xFF]) + s3[a & 0xFF])
    MORVANE_BF_ROUND(l, r, 1);
    MORVANE_BF_ROUND(r, l, 2);
    MORVANE_BF_ROUND(l, r, 3);
    MORVANE_BF_ROUND(r, l, 4);
    MORVANE_BF_ROUND(l, r, 5);
    MORVANE_BF_ROUND(r, l, 6);
    MORVANE_BF_ROUND(l, r, 7);
    MORVANE_BF_ROUND(r, l, 8);
    MORVANE_BF_ROUND(l, r, 9);
    MORVANE_BF_ROUND(r, l, 10);
    MORVANE_BF_ROUND(l, r, 11);
    MORVANE_BF_ROUND(r, l, 12);
    MORVANE_BF_ROUND(l, r, 13);
    MORVANE_BF_ROUND(r, l, 14);
    MORVANE_BF_ROUND(l, r, 15);
    MORVANE_BF_ROUND(r, l, 16);
#undef MORVANE_BF_ROUND
    left = r ^ p[17];
    right = l;
}
