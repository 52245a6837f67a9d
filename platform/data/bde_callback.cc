// TBDECallback.
#include "platform/data/bde_callback.h"

#include <cstring>

#include "engine/dbi.h"
#include "platform/data/db_errors.h"

namespace kx {

TBDECallback::TBDECallback(TObject* owner, hDBICur handle, CBType type, void* buffer, std::uint16_t size,
                           TBDECallbackEvent event, bool chain)
    : handle_(handle), type_(type), buffer_(buffer), size_(size), event_(std::move(event)), chain_(chain) {
  if (chain_) {
    // The engine's current registration for this cursor and type is saved before being replaced,
    // so that Deliver can forward to it and the destructor can put it back.
    DbiGetCallBack(handle_, type_, &previous_.client_data, &previous_.size, &previous_.buffer,
                   &previous_.callback);
  }
  // The object's address is the client data that Invoke casts back. The object therefore has to
  // stay alive while it is registered, and copying is deleted.
  Check(DbiRegisterCallBack(handle_, type_, reinterpret_cast<std::uintptr_t>(this), size_, buffer_,
                            &TBDECallback::Invoke));
}

TBDECallback::~TBDECallback() {
  std::uintptr_t data = 0;
  std::uint16_t size = 0;
  void* buffer = nullptr;
  pfDBICallBack callback = nullptr;
  DbiGetCallBack(handle_, type_, &data, &size, &buffer, &callback);
  // If another registration has replaced this one, the engine is left as it is.
  if (callback != &TBDECallback::Invoke || data != reinterpret_cast<std::uintptr_t>(this)) return;
  if (chain_ && previous_.callback) {
    DbiRegisterCallBack(handle_, type_, previous_.client_data, previous_.size, previous_.buffer,
                        previous_.callback);
  } else {
    // When no earlier registration was saved, the registration for this type is cleared.
    DbiRegisterCallBack(handle_, type_, 0, 0, nullptr, nullptr);
  }
}

CBRType TBDECallback::Invoke(CBType type, std::uintptr_t client_data, void* info) {
  return reinterpret_cast<TBDECallback*>(client_data)->Deliver(info);
}

CBRType TBDECallback::Deliver(void* info) {
  CBRType answer = event_ ? event_(info) : cbrUSEDEF;
  if (!chain_ || !previous_.callback) return answer;
  if (previous_.buffer && previous_.size && info) {
    std::size_t n = previous_.size < size_ ? previous_.size : size_;
    // The notification is copied into the earlier registrant's buffer, at most the smaller of the
    // two sizes. With sizes 64 and 32, for example, 32 bytes are copied.
    std::memmove(previous_.buffer, info, n);
  }
  CBRType theirs = previous_.callback(type_, previous_.client_data, previous_.buffer ? previous_.buffer : info);
  // The event's own answer wins unless it is cbrUSEDEF.
  return answer == cbrUSEDEF ? theirs : answer;
}

}  // namespace kx
