// Linked into the executable itself (not into a library, whose unused objects the linker drops).
#include "app/VersionNote.h"

namespace {

[[gnu::used, gnu::section(".note.morvane.version"),
  gnu::aligned(4)]] constexpr VersionNote::Note note{
    sizeof VersionNote::kOwner, 2 * sizeof(std::uint32_t),
    VersionNote::kType,         {'M', 'o', 'r', 'v', 'a', 'n', 'e', '\0'},
    MORVANE_VERSION_MS,         MORVANE_VERSION_LS};

static_assert(sizeof note == 28, "the note's layout is fixed");
static_assert(
    [] {
        for (unsigned i = 0; i < sizeof VersionNote::kOwner; ++i)
            if (note.name[i] != VersionNote::kOwner[i]) return false;
        return true;
    }(),
    "the note carries the owner's name");

}  // namespace
