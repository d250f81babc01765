// Basic Windows types, result codes and IUnknown, as the Linux layer declares
// them. Sizes follow the platform's ILP32/LLP64 model: LONG and DWORD are 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE

// BOOL is a plain int, so a nonzero value other than 1 still counts as true; test it against zero
// instead of comparing it with TRUE.
typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef uint8_t BYTE;
typedef uint8_t UINT8;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// A long is 64 bits on 64-bit Linux, so LONG, DWORD and HRESULT rest on fixed-width types;
// otherwise struct sizes and 32-bit wraparound would change.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef float FLOAT;
typedef size_t SIZE_T;
typedef uintptr_t UINT_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef intptr_t LONG_PTR;
typedef void* LPVOID;
typedef char CHAR;
// On Linux wchar_t normally takes four bytes, against two on Windows, so buffer sizes in bytes
// need sizeof(WCHAR).
typedef wchar_t WCHAR;
typedef const char* LPCSTR;
typedef wchar_t* LPWSTR;
typedef const wchar_t* LPCWSTR;
typedef int32_t HRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// The sign bit decides: S_FALSE is 1 and passes, while E_FAIL, 0x80004005, turns negative as an
// int32_t and fails.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_POINTER ((HRESULT)0x80004003)
#define E_FAIL ((HRESULT)0x80004005)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)

// HRESULT_FROM_WIN32: a Win32 error code in the FACILITY_WIN32 failure space.
#define HRESULT_FROM_WIN32(x)                                                                      \
    ((HRESULT)(x) <= 0 ? ((HRESULT)(x)) : ((HRESULT)(((x)&0x0000FFFF) | (7 << 16) | 0x80000000)))

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef const IID& REFIID;
typedef const GUID& REFGUID;

// Compares field by field, so two separately stored copies of one id are equal whatever their
// addresses.
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i])
            return false;
    }
    return true;
}
inline bool operator!=(const GUID& a, const GUID& b) {
    return !(a == b);
}

extern const IID IID_IUnknown;

// The reference count behind AddRef and Release governs lifetime; an interface pointer obtained
// through QueryInterface carries a reference that its caller must release.
struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

  protected:
    // Objects are destroyed only through Release.
    ~IUnknown() = default;
};
