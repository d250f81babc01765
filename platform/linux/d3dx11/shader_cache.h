// The compiled-shader cache: what korvex-shaderc answered for a successful
// compile, kept on disk so that a program that starts again with the same
// shader file needs no compiler for it. An entry is found only for exactly
// the same request (the whole file's contents, entry point, profile, flags,
// macros and file name) to exactly the same compiler (its
// build ID) under the same limits; it holds that request in full, and the
// lookup compares it byte for byte, so that nothing but a whole, checksummed
// entry of this very request is ever used. The file is the whole input: an
// #include fails without an include handler, which the layer does not take.
// Failed compiles are never kept: they always run, and fail, as before.
//
// The folder is $XDG_CACHE_HOME/korvex, else ~/.cache/korvex, made 0700 and
// used only while it is a directory of this user's that nobody else can
// write to; KORVEX_SHADER_CACHE_DISABLE set to anything but "" or "0" turns
// the cache off. Entries are written to a temporary file and renamed into
// place, so a reader never sees half of one. Anything wrong with the folder
// or an entry makes the cache step aside silently: the compile runs as if
// there were no cache.
#pragma once

#include "platform/linux/d3dx11/shaderc/protocol.h"

#include <string>
#include <sys/stat.h>

namespace d3dx11 {

// What finds a request's entry: everything its result depends on, in full,
// and the entry's name. Both "" when the cache is off or must not be used
// for the request; the calls below then do nothing.
struct CacheKey {
    std::string key;
    std::string entry;
};
CacheKey CacheKeyOf(const shaderc::Request& request);

// The kept result of an earlier successful compile of the request. False on
// a miss, and for an entry that is damaged, foreign or not this request's.
bool FindCompiled(const CacheKey& key, shaderc::Result* result);

// Keeps the result of a successful compile of the request; false when it is
// not kept.
bool StoreCompiled(const CacheKey& key, const shaderc::Result& result);

// Whether every compile this program made when it last ran will be answered
// from the cache: its start-up record names the same compiler and the same
// files, unchanged, and their entries are kept. False when the cache is off,
// nothing is recorded or anything changed. A wrong guess costs time only,
// since every compile still looks its entry up in full.
bool LastRunCompilesCached();

// Starts the compiler process ahead of the first compile, as the process
// entry does, unless LastRunCompilesCached: its set-up would then only
// compete with the program's own for nothing, and a compile that misses
// after all starts it. It waits idle if no compile comes, and is reaped at
// exit.
void StartCompilerUnlessCached();

// Adds a compile that the cache answers now (found, or just kept) to this
// run's start-up record: the request of `key`, read from the file at the
// absolute `path`, whose stat was `file`. The record on disk is rewritten
// only when this run's compiles so far are not what it already says.
void NoteForNextStart(const CacheKey& key, const std::string& path, const struct stat& file);

// The folder the cache uses now, or "" when it is off. A test's probe may
// choose another.
std::string ShaderCacheFolder();

// At most this many entries are kept; the oldest go first.
constexpr int kMaxCacheEntries = 256;

} // namespace d3dx11
