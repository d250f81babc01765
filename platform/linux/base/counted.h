// The reference counting of every COM object the layer hands out. As on the
// platform, a caller's references (the count that AddRef and Release report)
// are kept apart from the layer's own: a binding to the context, a view's
// hold on its resource, a back buffer's on its device. Releasing the last
// reference of a caller therefore answers 0 even while the layer still uses
// the object, which lives on until the layer lets go too.
#pragma once

#include "platform/linux/include/base.h"
#include "platform/linux/base/hooks.h"

#include <atomic>

namespace com {

class RefCount {
  public:
    RefCount(const RefCount&) = delete;
    RefCount& operator=(const RefCount&) = delete;

    void AddInternalRef() {
        if (internal_++ == 0 && external_ == 0)
            Revived();
    }
    void ReleaseInternal() {
        if (--internal_ == 0 && external_ == 0)
            Unreferenced();
    }

    // A reported reference that the layer takes or gives up for a caller,
    // without Release's trace (a child's hold on its device).
    ULONG AddExternal() {
        const ULONG refs = ++external_;
        if (refs == 1 && internal_ == 0)
            Revived();
        return refs;
    }
    ULONG ReleaseExternal() {
        const ULONG refs = --external_;
        if (refs == 0 && internal_ == 0)
            Unreferenced();
        return refs;
    }

    ULONG externalRefs() const { return external_; }
    // Whether anyone, a caller or the layer, still holds the object.
    bool referenced() const { return external_ != 0 || internal_ != 0; }

  protected:
    explicit RefCount(ULONG external) : external_(external) {}
    virtual ~RefCount() = default;

    // An object that someone else owns (a back buffer) is told when it is
    // first referenced again and when the last reference goes; any other
    // object is simply deleted then.
    virtual void Revived() {}
    virtual void Unreferenced() { delete this; }

  private:
    // Atomic for the compiler's blobs, which other threads may hold.
    std::atomic<ULONG> external_;
    std::atomic<ULONG> internal_{0};
};

// IUnknown's counting for the interface, on a RefCount. Each Release is
// traced, so that a test can see the order in which a caller lets go.
template <class Interface> class Counted : public Interface, public RefCount {
  public:
    ULONG STDMETHODCALLTYPE AddRef() override { return AddExternal(); }
    ULONG STDMETHODCALLTYPE Release() override {
        PROBE_TRACE("Release", "%p", static_cast<void*>(static_cast<Interface*>(this)));
        return ReleaseExternal();
    }

  protected:
    explicit Counted(ULONG external = 1) : RefCount(external) {}
};

// The layer's own hold on an object, for pointers that may be null.
template <class T> void AddInternalRef(T* object) {
    if (object != nullptr)
        object->AddInternalRef();
}
template <class T> void ReleaseInternal(T* object) {
    if (object != nullptr)
        object->ReleaseInternal();
}

// How a Held<T> holds its object: by the layer's own reference. An interface
// that the layer does not implement itself specialises this to hold by the
// reported count.
template <class T> struct HoldBy {
    static void Add(T* object) { AddInternalRef(object); }
    static void Release(T* object) { ReleaseInternal(object); }
};

// One reference to an object for as long as the holder holds it: given up by
// the holder's end, by a reset (assigning Held{}) or by holding another.
template <class T> class Held {
  public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&& other) noexcept {
        T* old = object_;
        object_ = other.object_;
        other.object_ = nullptr;
        HoldBy<T>::Release(old);
        return *this;
    }
    ~Held() { HoldBy<T>::Release(object_); }

    // Holds `value` before giving up the old object, so that holding the only
    // reference to an object again keeps it alive. True if that changed it.
    bool Hold(T* value) {
        if (object_ == value)
            return false;
        HoldBy<T>::Add(value);
        T* old = object_;
        object_ = value;
        HoldBy<T>::Release(old);
        return true;
    }

    T* get() const { return object_; }
    operator T*() const { return object_; }
    T* operator->() const { return object_; }

  private:
    T* object_ = nullptr;
};

} // namespace com
