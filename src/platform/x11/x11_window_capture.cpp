#include "platform/x11_window_capture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xfixes.h>
#include <sys/ipc.h>
#include <sys/shm.h>
// Xlib names its result type with a macro that would hide ours.
#undef Status

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace mirevak::platform {

namespace {

// Xlib reports a failed request to one process-wide handler, whose default
// ends the process. Errors on our capture connections are recorded for the
// call that caused them; errors on any other connection (the toolkit's) go
// to the handler that was there before.
std::mutex g_errors_mutex;
std::map<Display*, int> g_capture_errors;  // connection -> last error code (0: none)
XErrorHandler g_previous_handler = nullptr;
std::once_flag g_handler_installed;

int on_x_error(Display* display, XErrorEvent* event) {
  {
    std::lock_guard lock(g_errors_mutex);
    auto it = g_capture_errors.find(display);
    if (it != g_capture_errors.end()) {
      it->second = event->error_code;
      return 0;
    }
  }
  return g_previous_handler ? g_previous_handler(display, event) : 0;
}

void watch_errors(Display* display) {
  std::call_once(g_handler_installed, [] { g_previous_handler = XSetErrorHandler(on_x_error); });
  std::lock_guard lock(g_errors_mutex);
  g_capture_errors[display] = 0;
}

void unwatch_errors(Display* display) {
  std::lock_guard lock(g_errors_mutex);
  g_capture_errors.erase(display);
}

AppError x11_error(const std::string& what) { return AppError::message("An X11 call failed: " + what); }

// shmat answers the address -1 when it fails.
bool shm_failed(const void* address) { return reinterpret_cast<std::intptr_t>(address) == -1; }

class X11WindowCapture final : public WindowCapture {
 public:
  X11WindowCapture(Display* display, Window window) : display_(display), window_(window) {}

  ~X11WindowCapture() override {
    release_image();
    unwatch_errors(display_);
    XCloseDisplay(display_);
  }

  Status start() {
    watch_errors(display_);
    // Our own event mask on the window: its destruction reaches this connection.
    XSelectInput(display_, window_, StructureNotifyMask);
    if (auto error = sync_error()) return fail(x11_error("cannot watch the window: " + *error));
    int shm_major = 0, shm_minor = 0;
    Bool pixmaps = False;
    use_shm_ = XShmQueryVersion(display_, &shm_major, &shm_minor, &pixmaps) == True;
    int event_base = 0, error_base = 0;
    use_cursor_ = XFixesQueryExtension(display_, &event_base, &error_base) == True;
    return {};
  }

  Result<WindowSize> window_size() override {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
      return fail(x11_error("XGetWindowAttributes: " + sync_error().value_or("no answer")));
    }
    return WindowSize{attributes.width, attributes.height};
  }

  Result<WindowGrab> grab() override {
    if (window_destroyed()) return WindowGrab{WindowClosed{}};
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) {
      // Gone between the event check and this call.
      (void)sync_error();
      return WindowGrab{WindowClosed{}};
    }
    if (attributes.map_state != IsViewable || attributes.width <= 0 || attributes.height <= 0) {
      return WindowGrab{WindowHidden{}};
    }
    if (Status read = read_pixels(attributes); !read) {
      // Closed or hidden while its pixels were read: the window's state, not
      // a failure of the recording.
      (void)sync_error();
      XWindowAttributes now;
      if (window_destroyed() || !XGetWindowAttributes(display_, window_, &now)) {
        (void)sync_error();
        return WindowGrab{WindowClosed{}};
      }
      if (now.map_state != IsViewable) return WindowGrab{WindowHidden{}};
      return fail(std::move(read.error()));
    }
    draw_pointer(attributes.root);
    return WindowGrab{WindowFrame{width_, height_, pixels_.data()}};
  }

 private:
  // The text of the last error on this connection after a round trip, if any.
  std::optional<std::string> sync_error() {
    XSync(display_, False);
    int code = 0;
    {
      std::lock_guard lock(g_errors_mutex);
      std::swap(code, g_capture_errors[display_]);
    }
    if (code == 0) return std::nullopt;
    char text[256] = {};
    XGetErrorText(display_, code, text, sizeof text);
    return std::string(text);
  }

  bool window_destroyed() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window_) destroyed_ = true;
    }
    return destroyed_;
  }

  void release_image() {
    if (!image_) return;
    if (shm_attached_) {
      XShmDetach(display_, &shm_);
      XSync(display_, False);
    }
    XDestroyImage(image_);  // frees the image record; the shared memory is ours
    image_ = nullptr;
    if (shm_.shmaddr && !shm_failed(shm_.shmaddr)) shmdt(shm_.shmaddr);
    shm_ = {};
    shm_attached_ = false;
  }

  // A shared-memory image of the window's size, made again when it changes.
  Status prepare_shm_image(const XWindowAttributes& attributes) {
    if (image_ && image_->width == attributes.width && image_->height == attributes.height) return {};
    release_image();
    image_ = XShmCreateImage(display_, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap, nullptr,
                             &shm_, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height));
    if (!image_) return fail(x11_error("XShmCreateImage"));
    const int id =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
    if (id < 0) return fail(x11_error(std::string("shmget: ") + std::strerror(errno)));
    shm_.shmid = id;
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(id, nullptr, 0));
    // Marked for removal at once: it goes when both sides have let it go.
    shmctl(id, IPC_RMID, nullptr);
    if (shm_failed(shm_.shmaddr)) return fail(x11_error(std::string("shmat: ") + std::strerror(errno)));
    shm_.readOnly = False;
    XShmAttach(display_, &shm_);
    if (auto error = sync_error()) {
      // A server that cannot share memory with us (another machine): plain reads.
      shm_attached_ = false;
      release_image();
      use_shm_ = false;
      return {};
    }
    shm_attached_ = true;
    return {};
  }

  Status read_pixels(const XWindowAttributes& attributes) {
    if (use_shm_) MV_TRY(prepare_shm_image(attributes));
    XImage* image = nullptr;
    XImage* owned = nullptr;
    if (use_shm_) {
      if (!XShmGetImage(display_, window_, image_, 0, 0, AllPlanes)) {
        return fail(x11_error("XShmGetImage: " + sync_error().value_or("no image")));
      }
      image = image_;
    } else {
      owned = XGetImage(display_, window_, 0, 0, static_cast<unsigned>(attributes.width),
                        static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
      if (!owned) return fail(x11_error("XGetImage: " + sync_error().value_or("no image")));
      image = owned;
    }
    Status copied = copy_rows(*image);
    if (owned) XDestroyImage(owned);
    return copied;
  }

  // The image's rows, made contiguous, with an opaque alpha byte.
  Status copy_rows(const XImage& image) {
    if (image.bits_per_pixel != 32 || image.byte_order != LSBFirst || image.red_mask != 0xff0000 ||
        image.green_mask != 0xff00 || image.blue_mask != 0xff) {
      return fail(x11_error("unsupported pixel layout (" + std::to_string(image.bits_per_pixel) + " bits per pixel)"));
    }
    width_ = image.width;
    height_ = image.height;
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    pixels_.resize(row * static_cast<std::size_t>(height_));
    for (int y = 0; y < height_; ++y) {
      const auto* source =
          reinterpret_cast<const std::uint8_t*>(image.data) + static_cast<std::size_t>(y) * image.bytes_per_line;
      std::uint8_t* target = pixels_.data() + row * static_cast<std::size_t>(y);
      std::memcpy(target, source, row);
      if (image.depth != 32) {
        for (std::size_t x = 3; x < row; x += 4) target[x] = 0xff;
      }
    }
    return {};
  }

  // Blends the pointer's picture (premultiplied ARGB) over the frame.
  void draw_pointer(Window root) {
    if (!use_cursor_) return;
    int origin_x = 0, origin_y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, window_, root, 0, 0, &origin_x, &origin_y, &child)) return;
    XFixesCursorImage* cursor = XFixesGetCursorImage(display_);
    if (!cursor) return;
    const int left = cursor->x - cursor->xhot - origin_x;
    const int top = cursor->y - cursor->yhot - origin_y;
    for (int cy = 0; cy < cursor->height; ++cy) {
      const int y = top + cy;
      if (y < 0 || y >= height_) continue;
      for (int cx = 0; cx < cursor->width; ++cx) {
        const int x = left + cx;
        if (x < 0 || x >= width_) continue;
        const auto argb = static_cast<std::uint32_t>(cursor->pixels[cy * cursor->width + cx]);
        const std::uint32_t alpha = argb >> 24;
        if (alpha == 0) continue;
        std::uint8_t* pixel = pixels_.data() + (static_cast<std::size_t>(y) * width_ + x) * 4;
        for (int c = 0; c < 3; ++c) {
          const std::uint32_t source = (argb >> (8 * c)) & 0xff;
          pixel[c] = static_cast<std::uint8_t>(source + pixel[c] * (255 - alpha) / 255);
        }
      }
    }
    XFree(cursor);
  }

  Display* display_;
  Window window_;
  bool destroyed_ = false;
  bool use_shm_ = false;
  bool use_cursor_ = false;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
  bool shm_attached_ = false;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
};

Result<std::unique_ptr<WindowCapture>> open_capture(const NativeWindowHandle& window) {
  Display* display = XOpenDisplay(window.display.empty() ? nullptr : window.display.c_str());
  if (!display) return fail(AppError::message("Failed to open the X11 display " + window.display));
  auto capture = std::make_unique<X11WindowCapture>(display, static_cast<Window>(window.xid));
  MV_TRY(capture->start());
  return std::unique_ptr<WindowCapture>(std::move(capture));
}

}  // namespace

}  // namespace mirevak::platform

extern "C" mirevak::platform::OpenX11WindowCapture mirevak_x11_capture_entry() {
  return &mirevak::platform::open_capture;
}
