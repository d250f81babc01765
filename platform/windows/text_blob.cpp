#include "platform/windows/text_blob.h"

#include <cstring>
#include <new>

// NOTE: one allocation from the process heap, header and text together, not
// operator new: the posix thread model's libstdc++ would bring
// libwinpthread-1.dll in with it, a DLL that no Windows has.

namespace {

struct TextBlob final : ID3D10Blob {
    LONG references = 1;
    size_t size = 0;
    char* bytes = nullptr;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        if (riid != __uuidof(IUnknown) && riid != __uuidof(ID3D10Blob)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<ID3D10Blob*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references);
        if (left == 0) {
            this->~TextBlob();
            HeapFree(GetProcessHeap(), 0, this);
        }
        return ULONG(left);
    }
    LPVOID STDMETHODCALLTYPE GetBufferPointer() override { return bytes; }
    SIZE_T STDMETHODCALLTYPE GetBufferSize() override { return size; }
};

} // namespace

ID3D10Blob* CreateTextBlob(const char* text, size_t length) {
    void* memory = HeapAlloc(GetProcessHeap(), 0, sizeof(TextBlob) + length + 1);
    if (memory == nullptr)
        return nullptr;
    TextBlob* blob = new (memory) TextBlob;
    blob->bytes = static_cast<char*>(memory) + sizeof(TextBlob);
    std::memcpy(blob->bytes, text, length);
    blob->bytes[length] = '\0';
    blob->size = length + 1;
    return blob;
}
