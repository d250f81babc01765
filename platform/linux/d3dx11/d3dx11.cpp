// D3DX11CompileFromFileW on glslang and SPIRV-Cross, run in the layer's
// compiler process (compiler_process.h). The result codes are D3DX11's: its
// page lists "Direct3D 11 Return Codes", among them D3D11_ERROR_FILE_NOT_FOUND
// (0x887C0002) for a file that is not found, E_INVALIDARG for an invalid
// parameter, E_OUTOFMEMORY and E_FAIL.
// https://learn.microsoft.com/en-us/windows/win32/direct3d11/d3dx11compilefromfile
// https://learn.microsoft.com/en-us/windows/win32/direct3d11/d3d11-graphics-reference-returnvalues
#include "platform/linux/include/d3dx11.h"

#include "platform/linux/d3dx11/blob.h"
#include "platform/linux/d3dx11/compiler_process.h"
#include "platform/linux/d3dx11/shader_cache.h"
#include "platform/linux/d3dx11/shaderc/whole_io.h"
#include "platform/linux/base/no_throw.h"
#include "platform/linux/base/hooks.h"
#include "platform/linux/base/text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The layer reads no shader file larger than this; it checks before reading.
constexpr size_t kMaxSourceSize = 1u << 20;

struct Profile {
    const char* name;
    shaderblob::Stage stage;
};

// Shader models 4.0, 4.1 and 5.0 of the three stages the layer draws with.
constexpr Profile kProfiles[] = {
    {"vs_4_0", shaderblob::kVertex},   {"vs_4_1", shaderblob::kVertex},
    {"vs_5_0", shaderblob::kVertex},   {"gs_4_0", shaderblob::kGeometry},
    {"gs_4_1", shaderblob::kGeometry}, {"gs_5_0", shaderblob::kGeometry},
    {"ps_4_0", shaderblob::kPixel},    {"ps_4_1", shaderblob::kPixel},
    {"ps_5_0", shaderblob::kPixel},
};

// Targets that the platform's compiler knows but this layer does not compile,
// from "Specifying Compiler Targets":
// https://learn.microsoft.com/en-us/windows/win32/direct3dhlsl/specifying-compiler-targets
bool KnownElsewhere(const std::string& profile) {
    static const char* const kTargets[] = {
        "cs_4_0",           "cs_4_1",           "cs_5_0",           "ds_5_0",           "hs_5_0",
        "ps_4_0_level_9_1", "ps_4_0_level_9_3", "vs_4_0_level_9_1", "vs_4_0_level_9_3", "ps_3_0",
        "vs_3_0",           "ps_3_sw",          "vs_3_sw",          "ps_2_0",           "ps_2_a",
        "ps_2_b",           "ps_2_sw",          "vs_2_0",           "vs_2_a",           "vs_2_sw",
        "vs_1_1",           "fx_2_0",           "fx_4_0",           "fx_4_1",           "fx_5_0",
        "tx_1_0",
    };
    for (const char* target : kTargets) {
        if (profile == target)
            return true;
    }
    return false;
}

bool IsIdentifier(const char* name) {
    if (name == nullptr || !(std::isalpha(static_cast<unsigned char>(*name)) || *name == '_'))
        return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_')
            return false;
    }
    return true;
}

struct Compiled {
    HRESULT hr = E_FAIL;
    std::string messages;
    std::string glsl;
};

Compiled Failure(HRESULT hr, const std::string& file, const std::string& text) {
    Compiled compiled;
    compiled.hr = hr;
    compiled.messages = file + ": error: " + text + "\n";
    return compiled;
}

// `path` made absolute against the working directory, with "." and ".."
// taken out by name, for messages: the path that was tried, and where from.
std::string WorkingDirectory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

std::string AbsolutePath(const std::string& path, const std::string& directory) {
    std::vector<std::string> parts;
    const std::string whole = path.empty() || path[0] != '/' ? directory + "/" + path : path;
    size_t from = 0;
    while (from <= whole.size()) {
        size_t slash = whole.find('/', from);
        if (slash == std::string::npos)
            slash = whole.size();
        const std::string part = whole.substr(from, slash - from);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        from = slash + 1;
    }
    std::string absolute;
    for (const std::string& part : parts)
        absolute += "/" + part;
    return absolute.empty() ? "/" : absolute;
}

std::string CannotOpen(const std::string& path, const char* why) {
    const std::string directory = WorkingDirectory();
    if (directory.empty())
        return std::string("cannot open the file '") + path + "': " + why +
               " (the working directory is unknown)";
    return "cannot open the file '" + AbsolutePath(path, directory) + "': " + why +
           " (the working directory is '" + directory + "')";
}

// Reads the file at `path` as D3DX11 does, with the layer's size limit, into
// `source`, and its stat into `file`; on failure the result says why.
Compiled ReadSource(const std::string& path, const std::string& shown, std::string* source,
                    struct stat* file) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // D3DX11 answers a file it cannot open with D3D11_ERROR_FILE_NOT_FOUND.
        return Failure(D3D11_ERROR_FILE_NOT_FOUND, shown, CannotOpen(path, std::strerror(errno)));
    }
    struct stat& info = *file;
    Compiled compiled;
    compiled.hr = S_OK;
    if (fstat(fd, &info) != 0) {
        compiled =
            Failure(E_FAIL, shown, std::string("cannot read the file: ") + std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
        compiled =
            Failure(D3D11_ERROR_FILE_NOT_FOUND, shown, CannotOpen(path, "it is a directory"));
    } else if (!S_ISREG(info.st_mode)) {
        compiled = Failure(D3D11_ERROR_FILE_NOT_FOUND, shown,
                           CannotOpen(path, "it is not a regular file"));
    } else if (static_cast<unsigned long long>(info.st_size) > kMaxSourceSize) {
        compiled = Failure(E_FAIL, shown,
                           "the file is too large (" + std::to_string(info.st_size) +
                               " bytes; the limit is " + std::to_string(kMaxSourceSize) + ")");
    } else {
        // Room for one byte more than fstat said, which shows a file that
        // grew since; only then room up to one byte past the limit. Not the
        // whole limit at once: zeroing that costs more than the rest of a
        // cached compile.
        source->resize(static_cast<size_t>(info.st_size) + 1);
        ssize_t got = shaderc::ReadUpTo(fd, &(*source)[0], source->size());
        if (got == static_cast<ssize_t>(source->size())) {
            source->resize(kMaxSourceSize + 1);
            const ssize_t more =
                shaderc::ReadUpTo(fd, &(*source)[size_t(got)], source->size() - size_t(got));
            got = more < 0 ? -1 : got + more;
        }
        const size_t size = got < 0 ? 0 : static_cast<size_t>(got);
        if (got < 0)
            compiled = Failure(E_FAIL, shown,
                               std::string("cannot read the file: ") + std::strerror(errno));
        else if (size > kMaxSourceSize)
            compiled = Failure(E_FAIL, shown,
                               "the file is too large (the limit is " +
                                   std::to_string(kMaxSourceSize) + " bytes)");
        source->resize(size);
        // The platform's compiler takes a UTF-8 byte-order mark, as several
        // editors write it.
        static const char kByteOrderMark[] = "\xEF\xBB\xBF";
        if (source->compare(0, 3, kByteOrderMark) == 0)
            source->erase(0, 3);
    }
    close(fd);
    return compiled;
}

// Adds the compile to the start-up record, under the file's absolute path;
// with the working directory unknown, a relative path names nothing.
void NoteUnderAbsolutePath(const d3dx11::CacheKey& key, const std::string& path,
                           const struct stat& file) {
    const std::string directory = WorkingDirectory();
    if (!path.empty() && (path[0] == '/' || !directory.empty()))
        d3dx11::NoteForNextStart(key, AbsolutePath(path, directory), file);
}

// What a failure line adds, naming the stage that failed.
std::string WhileCompiling(const std::string& entry, const std::string& profile) {
    return " while compiling '" + entry + "' as " + profile;
}

// Each error line gets the entry point and profile that failed, which the
// compiler's own "file(line,column): error: text" does not say.
std::string NameTheStage(const std::string& messages, const std::string& entry,
                         const std::string& profile) {
    const std::string suffix = WhileCompiling(entry, profile);
    std::string out;
    size_t from = 0;
    while (from < messages.size()) {
        size_t end = messages.find('\n', from);
        if (end == std::string::npos)
            end = messages.size();
        out.append(messages, from, end - from);
        if (messages.find(": error: ", from) < end)
            out += suffix;
        out += '\n';
        from = end + 1;
    }
    return out;
}

Compiled CompileFile(LPCWSTR pSrcFile, const D3D10_SHADER_MACRO* pDefines, LPCSTR pFunctionName,
                     LPCSTR pProfile, UINT Flags1) {
    const std::string shown = text::Utf8FromWide(pSrcFile);
    // The program names the file the Windows way; it stays relative to the
    // working directory, as on Windows.
    std::string path = shown;
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }

    if ((Flags1 & D3D10_SHADER_PACK_MATRIX_ROW_MAJOR) &&
        (Flags1 & D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR))
        return Failure(E_INVALIDARG, shown,
                       "D3D10_SHADER_PACK_MATRIX_ROW_MAJOR and "
                       "D3D10_SHADER_PACK_MATRIX_COLUMN_MAJOR exclude each other");

    shaderc::Request request;
    for (const D3D10_SHADER_MACRO* macro = pDefines; macro && macro->Name; ++macro) {
        if (!IsIdentifier(macro->Name))
            return Failure(E_INVALIDARG, shown,
                           std::string("invalid macro name '") + macro->Name + "'");
        request.defines.emplace_back(macro->Name, macro->Definition ? macro->Definition : "");
    }

    struct stat file {};
    Compiled compiled = ReadSource(path, shown, &request.source, &file);
    if (FAILED(compiled.hr))
        return compiled;

    const std::string profile = pProfile;
    const Profile* match = nullptr;
    for (const Profile& known : kProfiles) {
        if (profile == known.name)
            match = &known;
    }
    if (match == nullptr) {
        return Failure(E_INVALIDARG, shown,
                       KnownElsewhere(profile)
                           ? "the profile '" + profile +
                                 "' is not one this layer compiles (vs_, gs_ and ps_ of 4_0, 4_1 "
                                 "and 5_0)"
                           : "invalid profile '" + profile + "'");
    }
    if (std::strlen(pFunctionName) >= sizeof(shaderblob::Header{}.entryPoint))
        return Failure(E_FAIL, shown,
                       std::string("the entry point name '") + pFunctionName +
                           "' is longer than this layer keeps (63 characters)");

    request.stage = match->stage;
    request.profile = profile;
    request.entryPoint = pFunctionName;
    request.fileName = shown;
    request.flags = Flags1;

    const d3dx11::CacheKey key = d3dx11::CacheKeyOf(request);
    d3dx11::CompilerReply reply;
    const bool cached = d3dx11::FindCompiled(key, &reply.result);
    if (cached)
        reply.outcome = d3dx11::CompilerOutcome::kAnswered;
    else
        reply = d3dx11::RunCompile(request);
    if (reply.outcome != d3dx11::CompilerOutcome::kAnswered)
        return Failure(E_FAIL, shown, reply.failure + WhileCompiling(request.entryPoint, profile));
    // Kept whole, warnings included, before the messages move out.
    if (reply.result.status == shaderc::Status::kOk &&
        (cached || d3dx11::StoreCompiled(key, reply.result)))
        NoteUnderAbsolutePath(key, path, file);
    compiled.messages = std::move(reply.result.messages);
    switch (reply.result.status) {
    case shaderc::Status::kOk:
        compiled.hr = S_OK;
        compiled.glsl = std::move(reply.result.glsl);
        break;
    case shaderc::Status::kOutOfMemory:
        compiled.hr = E_OUTOFMEMORY;
        break;
    case shaderc::Status::kCompileError:
        compiled.hr = E_FAIL;
        break;
    }
    if (FAILED(compiled.hr))
        compiled.messages = NameTheStage(compiled.messages, request.entryPoint, profile);
    return compiled;
}

ID3D10Blob* ShaderBlob(shaderblob::Stage stage, const char* entry, const std::string& glsl) {
    shaderblob::Header header{};
    header.magic = shaderblob::kMagic;
    header.version = shaderblob::kVersion;
    header.stage = stage;
    std::strncpy(header.entryPoint, entry, sizeof header.entryPoint - 1);
    header.payloadSize = static_cast<uint32_t>(glsl.size());
    header.checksum = shaderblob::Checksum(glsl.data(), glsl.size());
    ID3D10Blob* blob = d3dx11::CreateBlob(nullptr, sizeof header + glsl.size());
    if (blob == nullptr)
        return nullptr;
    auto* bytes = static_cast<char*>(blob->GetBufferPointer());
    std::memcpy(bytes, &header, sizeof header);
    std::memcpy(bytes + sizeof header, glsl.data(), glsl.size());
    return blob;
}

shaderblob::Stage StageOf(const char* profile) {
    for (const Profile& known : kProfiles) {
        if (std::strcmp(profile, known.name) == 0)
            return known.stage;
    }
    return shaderblob::kVertex;
}

// The whole call once the out-pointers are cleared: may throw std::bad_alloc.
HRESULT CompileFromFile(LPCWSTR pSrcFile, const D3D10_SHADER_MACRO* pDefines,
                        LPD3D10INCLUDE pInclude, LPCSTR pFunctionName, LPCSTR pProfile, UINT Flags1,
                        ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader, ID3D10Blob** ppErrorMsgs) {
    Compiled compiled;
    if (pSrcFile == nullptr || pFunctionName == nullptr || pProfile == nullptr ||
        ppShader == nullptr) {
        compiled.hr = E_INVALIDARG;
    } else if (pInclude != nullptr || pPump != nullptr) {
        // NOTE: include handlers and asynchronous compiles through a thread
        // pump are valid on the platform but not implemented here; the
        // program passes neither. Without a handler an #include fails to
        // compile, as D3DX11 documents.
        compiled = Failure(E_NOTIMPL, text::Utf8FromWide(pSrcFile),
                           pInclude ? "include handlers (pInclude) are not supported by this layer"
                                    : "thread pumps (pPump) are not supported by this layer");
    } else {
        compiled = CompileFile(pSrcFile, pDefines, pFunctionName, pProfile, Flags1);
    }

    if (SUCCEEDED(compiled.hr)) {
        *ppShader = ShaderBlob(StageOf(pProfile), pFunctionName, compiled.glsl);
        if (*ppShader == nullptr)
            compiled.hr = E_OUTOFMEMORY;
    }
    // The messages, warnings included, come back NUL-terminated, also on
    // success.
    if (ppErrorMsgs && !compiled.messages.empty())
        *ppErrorMsgs = d3dx11::CreateBlob(compiled.messages.c_str(), compiled.messages.size() + 1);
    return compiled.hr;
}

} // namespace

extern "C" HRESULT WINAPI D3DX11CompileFromFileW(LPCWSTR pSrcFile,
                                                 const D3D10_SHADER_MACRO* pDefines,
                                                 LPD3D10INCLUDE pInclude, LPCSTR pFunctionName,
                                                 LPCSTR pProfile, UINT Flags1, UINT Flags2,
                                                 ID3DX11ThreadPump* pPump, ID3D10Blob** ppShader,
                                                 ID3D10Blob** ppErrorMsgs, HRESULT* pHResult) {
    if (ppShader)
        *ppShader = nullptr;
    if (ppErrorMsgs)
        *ppErrorMsgs = nullptr;
    PROBE_TRACE("D3DX11CompileFromFileW", "%s, %s, %s, 0x%x, 0x%x",
                pSrcFile ? text::Utf8FromWide(pSrcFile).c_str() : "(null)",
                pFunctionName ? pFunctionName : "(null)", pProfile ? pProfile : "(null)", Flags1,
                Flags2);
    // Flags2 holds effect flags, which D3DX11 ignores for a shader.
    HRESULT hr = S_OK;
    if (!probe::hooks::Fault("D3DX11CompileFromFileW", &hr)) {
        hr = layer::NoThrow([&] {
            return CompileFromFile(pSrcFile, pDefines, pInclude, pFunctionName, pProfile, Flags1,
                                   pPump, ppShader, ppErrorMsgs);
        });
    }
    // Out of memory part way: nothing half-made is handed out.
    if (FAILED(hr) && ppShader && *ppShader) {
        (*ppShader)->Release();
        *ppShader = nullptr;
    }
    if (pHResult)
        *pHResult = hr;
    return hr;
}
