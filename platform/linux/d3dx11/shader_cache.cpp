#include "platform/linux/d3dx11/shader_cache.h"

#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/d3dx11/shaderc/whole_io.h"
#include "platform/linux/base/hooks.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <elf.h>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xxhash.h>

namespace d3dx11 {
namespace {

// Bumped whenever the entry layout or the key changes.
constexpr char kEntryMagic[8] = {'K', 'V', 'X', 'S', 'H', 'C', '0', '3'};
constexpr size_t kDigestSize = sizeof(XXH128_canonical_t);
constexpr size_t kEntryHeaderSize = sizeof kEntryMagic + 4 + 4 + kDigestSize;
// A request holds at most 1 MiB of source; an entry far past that is not ours.
constexpr size_t kMaxEntrySize = 32u << 20;
constexpr const char kEntrySuffix[] = ".shader";
constexpr const char kTempPrefix[] = ".tmp-";
// A temporary file this old was left by a process that died while writing.
constexpr time_t kStaleTempSeconds = 600;

bool Absolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string DefaultFolder() {
    const char* disable = std::getenv("KORVEX_SHADER_CACHE_DISABLE");
    if (disable != nullptr && *disable != '\0' && std::strcmp(disable, "0") != 0)
        return std::string();
    // The XDG base directory rules: a relative XDG_CACHE_HOME is ignored.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (Absolute(xdg))
        return std::string(xdg) + "/korvex";
    const char* home = std::getenv("HOME");
    if (Absolute(home))
        return std::string(home) + "/.cache/korvex";
    return std::string();
}

// The folder, opened, when it is safe to use: a real directory (not a
// symbolic link) of this user's that no one else can write to. Made with
// mode 0700, along with its parent, when missing and about to be written to.
// -1 otherwise.
enum class Use { kRead, kWrite };
int OpenFolder(const std::string& folder, Use use) {
    if (folder.empty() || folder[0] != '/')
        return -1;
    const size_t slash = folder.rfind('/');
    if (use == Use::kWrite && slash > 0)
        mkdir(folder.substr(0, slash).c_str(), 0700);
    if (use == Use::kWrite)
        mkdir(folder.c_str(), 0700);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 022) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Hex(const unsigned char* bytes, size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[bytes[i] >> 4];
        hex += kDigits[bytes[i] & 15];
    }
    return hex;
}

template <class Ehdr, class Phdr> std::string BuildIdOf(int fd, const unsigned char* ident) {
    Ehdr header;
    if (pread(fd, &header, sizeof header, 0) != ssize_t(sizeof header) ||
        std::memcmp(header.e_ident, ident, EI_NIDENT) != 0 || header.e_phentsize != sizeof(Phdr) ||
        header.e_phnum == 0 || header.e_phnum > 128)
        return std::string();
    std::vector<Phdr> segments(header.e_phnum);
    const ssize_t size = ssize_t(sizeof(Phdr) * segments.size());
    if (pread(fd, segments.data(), size_t(size), off_t(header.e_phoff)) != size)
        return std::string();
    for (const Phdr& segment : segments) {
        if (segment.p_type != PT_NOTE || segment.p_filesz > 65536)
            continue;
        std::string notes(segment.p_filesz, '\0');
        if (pread(fd, &notes[0], notes.size(), off_t(segment.p_offset)) != ssize_t(notes.size()))
            continue;
        // Notes: a 12-byte header, then name and descriptor, each padded to 4.
        size_t at = 0;
        while (at + 12 <= notes.size()) {
            uint32_t nameSize, descSize, type;
            std::memcpy(&nameSize, &notes[at], 4);
            std::memcpy(&descSize, &notes[at + 4], 4);
            std::memcpy(&type, &notes[at + 8], 4);
            const size_t name = at + 12;
            const size_t desc = name + ((size_t(nameSize) + 3) & ~size_t(3));
            const size_t next = desc + ((size_t(descSize) + 3) & ~size_t(3));
            if (nameSize > notes.size() || descSize > notes.size() || next > notes.size())
                break;
            if (type == NT_GNU_BUILD_ID && nameSize == 4 &&
                std::memcmp(&notes[name], "GNU", 4) == 0 && descSize > 0) {
                return Hex(reinterpret_cast<const unsigned char*>(&notes[desc]), descSize);
            }
            at = next;
        }
    }
    return std::string();
}

// The build ID of the compiler that would run the compile: it changes with
// every change to korvex-shaderc or to the glslang and SPIRV-Cross linked
// into it. "" when the compiler cannot run or carries no build ID; the cache
// is then not used.
std::string CompilerIdentity() {
    const std::string path = CompilerPath();
    if (path.empty() || access(path.c_str(), X_OK) != 0)
        return std::string();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    unsigned char ident[EI_NIDENT] = {};
    std::string id;
    if (pread(fd, ident, sizeof ident, 0) == ssize_t(sizeof ident) &&
        std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
        if (ident[EI_CLASS] == ELFCLASS64)
            id = BuildIdOf<Elf64_Ehdr, Elf64_Phdr>(fd, ident);
        else if (ident[EI_CLASS] == ELFCLASS32)
            id = BuildIdOf<Elf32_Ehdr, Elf32_Phdr>(fd, ident);
    }
    close(fd);
    return id;
}

// Everything the result depends on, in full. "" when the cache must not be
// used for this compile.
std::string KeyOf(const shaderc::Request& request) {
    const std::string compiler = CompilerIdentity();
    if (compiler.empty())
        return std::string();
    // NOTE: the limits belong to the key, since a compile that fits within
    // generous limits can fail within tight ones.
    const CompilerLimits limits = GetCompilerLimits();
    std::string key = "korvex-shaderc " + compiler + "\nlimits " +
                      std::to_string(limits.timeoutMs) + " " + std::to_string(limits.cpuSeconds) +
                      " " + std::to_string(limits.memoryBytes) + "\n";
    key += shaderc::EncodeRequest(request);
    return key;
}

// XXH3-128 names an entry and checks its bytes; neither needs to resist a
// forger, since the cache folder is the user's own and the whole key is
// compared on reading.
XXH128_canonical_t Digest(const std::string& text) {
    XXH128_canonical_t digest;
    XXH128_canonicalFromHash(&digest, XXH3_128bits(text.data(), text.size()));
    return digest;
}

std::string EntryName(const std::string& key) {
    const XXH128_canonical_t digest = Digest(key);
    return Hex(digest.digest, sizeof digest.digest) + kEntrySuffix;
}

XXH128_canonical_t Checksum(const std::string& key, const std::string& payload) {
    return Digest(key + payload);
}

// Exactly `size` bytes: one more shows a file that grew since fstat.
bool ReadAll(int fd, std::string* data, size_t size) {
    data->resize(size + 1);
    const ssize_t got = shaderc::ReadUpTo(fd, &(*data)[0], size + 1);
    data->resize(size);
    return got == static_cast<ssize_t>(size);
}

// Any hex name, so that entries named by an earlier build's longer hash are
// pruned like the rest.
bool IsEntryName(const char* name) {
    const size_t length = std::strlen(name);
    const size_t suffix = sizeof kEntrySuffix - 1;
    if (length <= suffix || std::strcmp(name + length - suffix, kEntrySuffix) != 0)
        return false;
    for (size_t i = 0; i < length - suffix; ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Removes stale temporary files, and the oldest entries past the limit.
void Prune(int folder) {
    const int listing = dup(folder);
    if (listing < 0)
        return;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return;
    }
    const time_t now = time(nullptr);
    std::vector<std::pair<timespec, std::string>> entries;
    while (dirent* entry = readdir(dir)) {
        const bool temp = std::strncmp(entry->d_name, kTempPrefix, sizeof kTempPrefix - 1) == 0;
        if (!temp && !IsEntryName(entry->d_name))
            continue;
        struct stat info {};
        if (fstatat(folder, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (temp) {
            if (now - info.st_mtime > kStaleTempSeconds)
                unlinkat(folder, entry->d_name, 0);
            continue;
        }
        entries.emplace_back(info.st_mtim, entry->d_name);
    }
    closedir(dir);
    if (entries.size() <= size_t(kMaxCacheEntries))
        return;
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.first.tv_sec != b.first.tv_sec ? a.first.tv_sec < b.first.tv_sec
                                                : a.first.tv_nsec < b.first.tv_nsec;
    });
    for (size_t i = 0; i + size_t(kMaxCacheEntries) < entries.size(); ++i)
        unlinkat(folder, entries[i].second.c_str(), 0);
}

// Writes `data` as `name` in `folder` through a temporary file renamed into
// place, so that a reader never sees half of it. False if it is not written.
bool ReplaceFile(int folder, const std::string& name, const std::string& data) {
    static std::atomic<unsigned> counter{0};
    const std::string temp =
        kTempPrefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + name;
    const int fd =
        openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = shaderc::WriteAll(fd, data.data(), data.size());
    if (close(fd) == 0 && written && renameat(folder, temp.c_str(), folder, name.c_str()) == 0)
        return true;
    unlinkat(folder, temp.c_str(), 0);
    return false;
}

// The start-up record: the compiles that a program made when it last ran,
// each as its entry's name and its file's path and stamp, after a line for
// the compiler itself (entry "-"). One line each: "entry stamp path".
struct RecordLine {
    std::string entry;
    std::string stamp;
    std::string path;
};

bool operator==(const RecordLine& a, const RecordLine& b) {
    return a.entry == b.entry && a.stamp == b.stamp && a.path == b.path;
}

constexpr char kRecordMagic[] = "korvex start-up record 1";
constexpr size_t kMaxRecordSize = 64u << 10;
// The first compiles of a run tell how it starts; later ones are not kept.
constexpr size_t kMaxRecordedCompiles = 64;

// What changes when a file is replaced or written to: no spaces, so that a
// line splits at its first two.
std::string StampOf(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
           std::to_string(info.st_size) + ":" + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + ":" + std::to_string(info.st_ctim.tv_sec) + "." +
           std::to_string(info.st_ctim.tv_nsec);
}

// "" when there is no such file.
std::string StampOfPath(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? StampOf(info) : std::string();
}

RecordLine CompilerLine() {
    const std::string path = CompilerPath();
    return RecordLine{"-", StampOfPath(path), path};
}

// One record for each program, named after its executable's path; "" when
// that is unknown.
const std::string& RecordName() {
    static const std::string name = [] {
        char self[4096];
        const ssize_t size = readlink("/proc/self/exe", self, sizeof self);
        if (size <= 0 || size_t(size) >= sizeof self)
            return std::string();
        XXH64_canonical_t hash;
        XXH64_canonicalFromHash(&hash, XXH3_64bits(self, size_t(size)));
        return ".startup-" + Hex(hash.digest, sizeof hash.digest);
    }();
    return name;
}

// The record's lines; none when it is missing, damaged or not this user's.
std::vector<RecordLine> ReadRecord(int folder, const std::string& name) {
    std::vector<RecordLine> lines;
    const int fd =
        name.empty() ? -1
                     : openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return lines;
    struct stat info {};
    std::string text;
    const bool read = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                      size_t(info.st_size) <= kMaxRecordSize &&
                      ReadAll(fd, &text, size_t(info.st_size));
    close(fd);
    const std::string magic = std::string(kRecordMagic) + "\n";
    if (!read || text.compare(0, magic.size(), magic) != 0 || text.back() != '\n')
        return lines;
    for (size_t from = magic.size(); from < text.size();) {
        const size_t end = text.find('\n', from);
        const size_t first = text.find(' ', from);
        if (first == from || first >= end)
            return std::vector<RecordLine>();
        // Neither an empty stamp nor an empty path.
        const size_t second = text.find(' ', first + 1);
        if (second == first + 1 || second >= end - 1)
            return std::vector<RecordLine>();
        lines.push_back(RecordLine{text.substr(from, first - from),
                                   text.substr(first + 1, second - first - 1),
                                   text.substr(second + 1, end - second - 1)});
        from = end + 1;
    }
    return lines;
}

bool WriteRecord(int folder, const std::string& name, const std::vector<RecordLine>& lines) {
    if (name.empty())
        return false;
    std::string text = std::string(kRecordMagic) + "\n";
    for (const RecordLine& line : lines) {
        if (line.path.find('\n') != std::string::npos)
            return false;
        text += line.entry + " " + line.stamp + " " + line.path + "\n";
    }
    return text.size() <= kMaxRecordSize && ReplaceFile(folder, name, text);
}

// This run's compiles so far, beside the record as it was read or last
// written, for the cache folder in use.
struct ThisRun {
    std::string folder;
    std::vector<RecordLine> compiles;
    std::vector<RecordLine> onDisk;
};

} // namespace

std::string ShaderCacheFolder() {
    std::string folder;
    if (probe::hooks::ShaderCacheFolderOverride(&folder))
        return folder;
    return DefaultFolder();
}

CacheKey CacheKeyOf(const shaderc::Request& request) {
    CacheKey named;
    if (ShaderCacheFolder().empty())
        return named;
    named.key = KeyOf(request);
    if (!named.key.empty())
        named.entry = EntryName(named.key);
    return named;
}

bool FindCompiled(const CacheKey& named, shaderc::Result* result) {
    if (named.key.empty())
        return false;
    const int folder = OpenFolder(ShaderCacheFolder(), Use::kRead);
    if (folder < 0)
        return false;
    const std::string& key = named.key;
    bool found = false;
    const int fd =
        openat(folder, named.entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    close(folder);
    if (fd < 0)
        return false;
    struct stat info {};
    std::string entry;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        size_t(info.st_size) >= kEntryHeaderSize && size_t(info.st_size) <= kMaxEntrySize &&
        ReadAll(fd, &entry, size_t(info.st_size))) {
        uint32_t keySize = 0, payloadSize = 0;
        std::memcpy(&keySize, &entry[sizeof kEntryMagic], 4);
        std::memcpy(&payloadSize, &entry[sizeof kEntryMagic + 4], 4);
        const std::string stored(entry, sizeof kEntryMagic + 8, kDigestSize);
        uint32_t bodySize = 0;
        if (std::memcmp(entry.data(), kEntryMagic, sizeof kEntryMagic) == 0 &&
            keySize == key.size() && entry.size() == kEntryHeaderSize + keySize + payloadSize &&
            entry.compare(kEntryHeaderSize, keySize, key) == 0 &&
            payloadSize >= shaderc::kFrameHeaderSize &&
            shaderc::DecodeFrameHeader(&entry[kEntryHeaderSize + keySize], shaderc::kResultMagic,
                                       shaderc::kMaxResultBody, &bodySize) &&
            bodySize == payloadSize - shaderc::kFrameHeaderSize) {
            const std::string payload(entry, kEntryHeaderSize + keySize, payloadSize);
            const XXH128_canonical_t sum = Checksum(key, payload);
            shaderc::Result kept;
            if (std::memcmp(sum.digest, stored.data(), kDigestSize) == 0 &&
                shaderc::DecodeResult(payload.substr(shaderc::kFrameHeaderSize), &kept) &&
                kept.status == shaderc::Status::kOk) {
                *result = std::move(kept);
                found = true;
            }
        }
    }
    close(fd);
    return found;
}

bool StoreCompiled(const CacheKey& named, const shaderc::Result& result) {
    if (result.status != shaderc::Status::kOk || named.key.empty())
        return false;
    const std::string& key = named.key;
    const std::string payload = shaderc::EncodeResult(result);
    if (kEntryHeaderSize + key.size() + payload.size() > kMaxEntrySize)
        return false;
    const int folder = OpenFolder(ShaderCacheFolder(), Use::kWrite);
    if (folder < 0)
        return false;
    std::string entry(kEntryMagic, sizeof kEntryMagic);
    const uint32_t keySize = uint32_t(key.size());
    const uint32_t payloadSize = uint32_t(payload.size());
    entry.append(reinterpret_cast<const char*>(&keySize), 4);
    entry.append(reinterpret_cast<const char*>(&payloadSize), 4);
    const XXH128_canonical_t sum = Checksum(key, payload);
    entry.append(reinterpret_cast<const char*>(sum.digest), kDigestSize);
    entry += key;
    entry += payload;
    const bool stored = ReplaceFile(folder, named.entry, entry);
    if (stored)
        Prune(folder);
    close(folder);
    return stored;
}

bool LastRunCompilesCached() {
    const int folder = OpenFolder(ShaderCacheFolder(), Use::kRead);
    if (folder < 0)
        return false;
    const std::vector<RecordLine> lines = ReadRecord(folder, RecordName());
    bool cached = lines.size() >= 2 && lines[0] == CompilerLine();
    for (size_t i = 1; cached && i < lines.size(); ++i) {
        struct stat entry {};
        cached = IsEntryName(lines[i].entry.c_str()) &&
                 fstatat(folder, lines[i].entry.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
                 S_ISREG(entry.st_mode) && StampOfPath(lines[i].path) == lines[i].stamp;
    }
    close(folder);
    return cached;
}

void StartCompilerUnlessCached() {
    if (!LastRunCompilesCached())
        StartCompiler();
}

void NoteForNextStart(const CacheKey& named, const std::string& path, const struct stat& file) {
    static std::mutex lock;
    static ThisRun run;
    std::lock_guard<std::mutex> guard(lock);
    const std::string folderPath = ShaderCacheFolder();
    if (folderPath != run.folder) {
        run = ThisRun();
        run.folder = folderPath;
    }
    if (run.compiles.size() > kMaxRecordedCompiles || named.key.empty() || path.empty() ||
        path[0] != '/')
        return;
    if (run.compiles.empty()) {
        run.compiles.push_back(CompilerLine());
        const int folder = OpenFolder(folderPath, Use::kRead);
        if (folder >= 0) {
            run.onDisk = ReadRecord(folder, RecordName());
            close(folder);
        }
    }
    run.compiles.push_back(RecordLine{named.entry, StampOf(file), path});
    // A start like the last one opens the folder once, to read.
    const bool recorded = run.compiles.size() <= run.onDisk.size() &&
                          std::equal(run.compiles.begin(), run.compiles.end(), run.onDisk.begin());
    if (recorded)
        return;
    const int folder = OpenFolder(folderPath, Use::kWrite);
    if (folder < 0)
        return;
    if (WriteRecord(folder, RecordName(), run.compiles))
        run.onDisk = run.compiles;
    close(folder);
}

} // namespace d3dx11
