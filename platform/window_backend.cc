// The base backend: window handles that are numbers, message boxes on
// stderr.
#include "platform/window_backend.h"

#include <cstdio>

namespace kx {

HWND WindowBackend::CreateWindowHandle(TWinControl& control, const TCreateParams& params) {
  HWND handle = reinterpret_cast<HWND>(next_handle_);
  next_handle_ += 0x10;
  return handle;
}

int WindowBackend::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  std::fprintf(stderr, "%s:\n%s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return IDOK;
}

}  // namespace kx
