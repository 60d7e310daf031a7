#pragma once
// The reference-counted object model of the hand-tracking binding.
//
// Every wrapper derives from TLeapObject: it holds one vendor handle, knows whether it owns it
// (then the class's delete function frees it when the last reference goes) and counts its
// references atomically, so wrappers may be passed between the tracking thread and others.
// TLeapRef<T> holds one reference, like a COM smart pointer.

#include <atomic>
#include <cstdint>
#include <utility>

namespace brivell::leap {

struct TGuid {
  uint32_t D1;
  uint16_t D2;
  uint16_t D3;
  uint8_t D4[8];
  friend bool operator==(const TGuid&, const TGuid&) = default;
};

// Asking a wrapper for this identifier yields its raw vendor handle instead of an interface
// (no reference is added); wrappers use it to hand other wrappers back to the library.
inline constexpr TGuid kLeapHandleIid{
    0xA64B329B, 0xEBEE, 0x479E, {0x88, 0xDA, 0x6C, 0x81, 0x23, 0x87, 0xAD, 0x1C}};

// The base interface of every wrapper.
class ILeapObject {
 public:
  // Fills *Out and returns true for an identifier the object answers (an interface pointer
  // carries a new reference; the handle identifier carries none), else *Out = null and false.
  virtual bool QueryInterface(const TGuid& Iid, void** Out) = 0;
  // Return the count after the change; at 0 the object has destroyed itself.
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  virtual ~ILeapObject() = default;
};

// One counted reference to T (an interface or a wrapper class).
template <class T>
class TLeapRef {
 public:
  TLeapRef() = default;
  TLeapRef(std::nullptr_t) {}
  // Shares Object: adds a reference.
  explicit TLeapRef(T* Object) : FObject(Object) {
    if (FObject) FObject->AddRef();
  }
  // Takes over a reference the caller already holds (QueryInterface results).
  static TLeapRef Adopt(T* Object) {
    TLeapRef r;
    r.FObject = Object;
    return r;
  }
  TLeapRef(const TLeapRef& Other) : TLeapRef(Other.FObject) {}
  TLeapRef(TLeapRef&& Other) noexcept : FObject(std::exchange(Other.FObject, nullptr)) {}
  template <class U>
  TLeapRef(const TLeapRef<U>& Other) : TLeapRef(static_cast<T*>(Other.get())) {}
  ~TLeapRef() {
    if (FObject) FObject->Release();
  }
  TLeapRef& operator=(TLeapRef Other) noexcept {
    std::swap(FObject, Other.FObject);
    return *this;
  }

  T* get() const { return FObject; }
  T* operator->() const { return FObject; }
  T& operator*() const { return *FObject; }
  explicit operator bool() const { return FObject != nullptr; }
  void reset() { *this = TLeapRef(); }
  // Gives up the reference without releasing it (to hand it out through QueryInterface).
  T* Detach() { return std::exchange(FObject, nullptr); }

 private:
  T* FObject = nullptr;
};

// The raw vendor handle behind any wrapper (null for null).
void* LeapHandleOf(ILeapObject* Object);
template <class T>
void* LeapHandleOf(const TLeapRef<T>& Object) {
  return LeapHandleOf(static_cast<ILeapObject*>(Object.get()));
}

// Asks Object for interface I by Iid; null when it does not answer it.
template <class I>
TLeapRef<I> LeapQuery(ILeapObject* Object, const TGuid& Iid) {
  void* out = nullptr;
  if (!Object || !Object->QueryInterface(Iid, &out)) return nullptr;
  return TLeapRef<I>::Adopt(static_cast<I*>(out));
}

// The common base of every wrapper class.
class TLeapObject : public virtual ILeapObject {
 public:
  using TDeleteFunction = void (*)(void* Handle);

  // Handle: the vendor object. Owned: free it with Delete when the last reference goes.
  TLeapObject(void* Handle, bool Owned, TDeleteFunction Delete);
  TLeapObject(const TLeapObject&) = delete;
  TLeapObject& operator=(const TLeapObject&) = delete;

  bool QueryInterface(const TGuid& Iid, void** Out) override;
  int32_t AddRef() override;
  int32_t Release() override;

  void* Handle() const { return FHandle; }
  bool Owned() const { return FOwned; }

 protected:
  ~TLeapObject() override;

  void* const FHandle;
  const bool FOwned;
  std::atomic<int32_t> FRefCount{0};

 private:
  TDeleteFunction FDelete;
};

}  // namespace brivell::leap
