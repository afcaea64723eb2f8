#pragma once

#include <cstdint>

// The file version that the build embeds in the executable: an ELF note (a section of type
// SHT_NOTE) of the owner "Morvane" whose description is the version as two 32-bit words, the
// major and minor numbers in the first, the release and build numbers in the second, each number
// in 16 bits (major.minor.release.build, 3.0.0.2 gives 0x00030000 and 0x00000002).
namespace VersionNote {

inline constexpr char kOwner[] = "Morvane";  // with its terminating zero: 8 bytes
inline constexpr std::uint32_t kType = 1;

struct Note {
    std::uint32_t namesz;
    std::uint32_t descsz;
    std::uint32_t type;
    char name[sizeof kOwner];
    std::uint32_t mostSignificant;
    std::uint32_t leastSignificant;
};

}  // namespace VersionNote
