// The interface answering that every object of the graphics half shares (its
// counting is com::Counted's), and the serial numbers that let the context cache GL
// state without trusting recycled GL names or heap addresses.
#pragma once

#include "platform/linux/base/counted.h"
#include "platform/linux/include/d3d11.h"
#include "platform/linux/base/hooks.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <typeinfo>

namespace gfx {

class Device;

// A number no other object of this process ever had.
uint64_t NextSerial();

// The bits of an enum field as the caller stored them. A caller may store any
// value, and loading one outside the enum's range as the enum is undefined.
template <class Enum> int32_t StoredValue(const Enum& value) {
    static_assert(sizeof(Enum) == sizeof(int32_t), "the platform's enums are 32 bits");
    int32_t stored;
    std::memcpy(&stored, &value, sizeof stored);
    return stored;
}

// The object as the layer's final class T, or null if it is another one.
// Cheaper than dynamic_cast: one comparison of type identities.
template <class T, class Base> T* ExactCast(Base* object) {
    return object != nullptr && typeid(*object) == typeid(T) ? static_cast<T*>(object) : nullptr;
}

inline bool IsOneOf(REFIID riid, std::initializer_list<const IID*> ids) {
    for (const IID* id : ids) {
        if (riid == *id)
            return true;
    }
    return false;
}

// How a child holds its device for its whole life: the platform keeps a
// device alive while any of its children is alive, and here that also keeps
// the GL context valid until the last object is gone. A resource, view,
// shader, state or swap chain counts in the device's reported references, as
// on the platform; a back buffer's hold is the layer's own (its swap chain
// holds the device for it); the immediate context holds none (its device
// owns it).
enum class DeviceHold { kReported, kInternal, kNone };
void RetainDevice(Device* device, DeviceHold hold);
void ReleaseDevice(Device* device, DeviceHold hold);

template <class Interface> class Child : public com::Counted<Interface> {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (!Answers(riid))
            return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        this->AddRef();
        return S_OK;
    }

    Device* device() const { return device_; }
    uint64_t serial() const { return serial_; }

  protected:
    explicit Child(Device* device, ULONG refs = 1, DeviceHold hold = DeviceHold::kReported)
        : com::Counted<Interface>(refs), device_(device), serial_(NextSerial()), hold_(hold) {
        RetainDevice(device_, hold_);
        probe::hooks::ObjectCreated();
    }
    // For an object that its device owns and destroys with itself: it holds
    // no reference on the device, which would keep both alive for ever.
    struct OwnedByDevice {};
    Child(Device* device, OwnedByDevice) : Child(device, 0, DeviceHold::kNone) {}
    ~Child() override {
        probe::hooks::ObjectDestroyed();
        ReleaseDevice(device_, hold_);
    }
    // The interface's own IID and those of its bases.
    virtual bool Answers(REFIID riid) const = 0;

    Device* const device_;
    const uint64_t serial_;
    const DeviceHold hold_;
};

} // namespace gfx
