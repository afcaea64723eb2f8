/*
 * Finds the version in an ELF file by walking its section headers, then the notes of each note
 * section, down to the first note with the expected owner and type. The search functions hand back
 * a Found: ENODATA from one section lets the loop go on to the next, while a version, an empty
 * result or another error ends the search. FileVersion turns the outcome into text.
 */
#include "app/FileVersion.h"

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "app/VersionNote.h"

namespace {

// A note section larger than this is not one of ours: it is not read.
constexpr std::uint64_t kMaxNoteSection = 1 << 20;

QString failureText(int code) {
    return QStringLiteral("GetFileVersionInfo failed: (%1) %2")
        .arg(code)
        .arg(QString::fromLocal8Bit(std::strerror(code)));
}

// The outcome of the search: the version words, a note of ours without them (empty result), or
// the system error number of the failure.
struct Found {
    // Both are set together or not at all, so a test of `ms` alone is enough.
    std::optional<std::uint32_t> ms, ls;
    int error = 0;
};

Found failed(int error) { return Found{{}, {}, error}; }

class File {
  public:
    explicit File(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    bool isOpen() const { return fd_ >= 0; }

    // Reads exactly `size` bytes at `offset`. A file that ends earlier is not a whole ELF file.
    bool readAt(void* buffer, std::size_t size, std::uint64_t offset) const {
        auto* p = static_cast<char*>(buffer);
        while (size > 0) {
            const ssize_t n = ::pread(fd_, p, size, off_t(offset));
            // An interrupted read is no failure: the same piece is asked for again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) {
                // Reaching the end does not set errno, and the callers report errno, so it is set
                // here.
                errno = ENOEXEC;
                return false;
            }
            p += n;
            size -= std::size_t(n);
            offset += std::uint64_t(n);
        }
        return true;
    }

  private:
    int fd_;
};

constexpr std::uint64_t align(std::uint64_t value, std::uint64_t to) {
    // Rounds up to a multiple of `to`: 5 with 4 gives (5 + 3) / 4 * 4 = 8, and 8 stays 8.
    return (value + to - 1) / to * to;
}

// Walks the notes of one note section.
Found searchNotes(const std::vector<char>& notes, std::uint64_t alignment) {
    std::uint64_t at = 0;
    while (at + sizeof(Elf32_Nhdr) <= notes.size()) {
        Elf32_Nhdr header;  // 64-bit files use the same three 32-bit words
        std::memcpy(&header, notes.data() + at, sizeof header);
        const std::uint64_t name = at + sizeof header;
        const std::uint64_t desc = name + align(header.n_namesz, alignment);
        const std::uint64_t next = desc + align(header.n_descsz, alignment);
        // The sizes come from the file, so they are checked before the name or the words are read.
        // The name ends at or before `desc`, so the first test covers it too; 32-bit sizes cannot
        // overflow these 64-bit sums.
        if (desc > notes.size() || desc + header.n_descsz > notes.size()) break;
        if (header.n_type == VersionNote::kType && header.n_namesz == sizeof VersionNote::kOwner &&
            std::memcmp(notes.data() + name, VersionNote::kOwner, sizeof VersionNote::kOwner) ==
                0) {
            // The error stays 0 without any words, which ends the search and gives an empty text.
            if (header.n_descsz != 2 * sizeof(std::uint32_t)) return Found{};
            std::uint32_t words[2];
            std::memcpy(words, notes.data() + desc, sizeof words);
            return Found{words[0], words[1], 0};
        }
        at = next;
    }
    return failed(ENODATA);
}

template <typename Ehdr, typename Shdr>
Found searchSections(const File& file) {
    Ehdr elf;
    if (!file.readAt(&elf, sizeof elf, 0)) return failed(errno);
    if (elf.e_shnum == 0) return failed(ENODATA);
    if (elf.e_shentsize != sizeof(Shdr)) return failed(ENOEXEC);
    for (unsigned i = 0; i < elf.e_shnum; ++i) {
        Shdr section;
        if (!file.readAt(&section, sizeof section, elf.e_shoff + std::uint64_t(i) * sizeof section))
            return failed(errno);
        if (section.sh_type != SHT_NOTE || section.sh_size > kMaxNoteSection) continue;
        std::vector<char> notes(section.sh_size);
        if (!file.readAt(notes.data(), notes.size(), section.sh_offset)) return failed(errno);
        // Names and descriptions are padded to 4 bytes, or to 8 when the section itself is aligned
        // to 8.
        const Found found = searchNotes(notes, section.sh_addralign == 8 ? 8 : 4);
        if (found.error != ENODATA) return found;
    }
    return failed(ENODATA);
}

Found searchFile(const QString& path) {
    const File file(path);
    if (!file.isOpen()) return failed(errno);
    unsigned char ident[EI_NIDENT];
    if (!file.readAt(ident, sizeof ident, 0)) return failed(errno);
    const bool littleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    // The headers are copied straight into structs, so a file of the other byte order would give
    // swapped numbers.
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != (littleEndian ? ELFDATA2LSB : ELFDATA2MSB))
        return failed(ENOEXEC);
    if (ident[EI_CLASS] == ELFCLASS64) return searchSections<Elf64_Ehdr, Elf64_Shdr>(file);
    if (ident[EI_CLASS] == ELFCLASS32) return searchSections<Elf32_Ehdr, Elf32_Shdr>(file);
    return failed(ENOEXEC);
}

}  // namespace

QString FileVersion(const QString& path) {
    const Found found = searchFile(path);
    if (found.error != 0) return failureText(found.error);
    if (!found.ms) return QString();
    // Each word holds two 16-bit numbers: 0x00030001 and 0x00020004 give "v3.1.2 build 4".
    return QStringLiteral("v%1.%2.%3 build %4")
        .arg(*found.ms >> 16)
        .arg(*found.ms & 0xFFFF)
        .arg(*found.ls >> 16)
        .arg(*found.ls & 0xFFFF);
}

// The kernel resolves this link to the file of the process that opens it, whatever path it was
// started by.
QString runningExecutable() { return QStringLiteral("/proc/self/exe"); }
