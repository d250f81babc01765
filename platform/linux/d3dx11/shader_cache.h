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

#include "platform/linux/d3dx11/request.h"

#include <string>

namespace d3dx11 {

// The kept result of an earlier successful compile of `request`. False on a
// miss, and for an entry that is damaged, foreign or not this request's.
bool FindCompiled(const shaderc::Request& request, shaderc::Result* result);

// Keeps the result of a successful compile of `request`.
void StoreCompiled(const shaderc::Request& request, const shaderc::Result& result);

// The folder the cache uses now, or "" when it is off. A test's probe may
// choose another.
std::string ShaderCacheFolder();

// At most this many entries are kept; the oldest go first.
constexpr int kMaxCacheEntries = 256;

} // namespace d3dx11
