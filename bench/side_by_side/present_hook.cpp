// Preloaded into a program that run.py measures (LD_PRELOAD): notes when each frame reaches the
// window, so that the first present is timed at the present itself, not at the process's exit,
// and frames a second count what was shown. Works on any build of either program, old or new.
//
// A frame reaches the window through SDL_RenderPresent, SDL_UpdateWindowSurfaceRects (SDL's
// software renderer, the changed rectangles), or, on a software GL under X11, through
// glXCopySubBufferMESA once per changed rectangle after one SDL_RenderFlush: those copies count
// as one present, ending with the last. The times go to the file named by SIDE_BY_SIDE_PRESENTS,
// mapped shared, so that a process ending with _Exit leaves them too: a little-endian count of
// presents, then CLOCK_MONOTONIC nanoseconds at which each of the first kSlots returned.
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kSlots = 8192;

struct Presents {
  std::uint64_t count;
  std::uint64_t endNs[kSlots];
};

Presents* presents() {
  static Presents* mapped = [] {
    const char* path = std::getenv("SIDE_BY_SIDE_PRESENTS");
    if (!path) return static_cast<Presents*>(nullptr);
    const int fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, sizeof(Presents)) != 0) return static_cast<Presents*>(nullptr);
    void* p = ::mmap(nullptr, sizeof(Presents), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return p == MAP_FAILED ? nullptr : static_cast<Presents*>(p);
  }();
  return mapped;
}

std::uint64_t nowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// A present that returned now; `more` for another rectangle of the same frame.
void presented(bool more) {
  Presents* p = presents();
  if (!p) return;
  const std::uint64_t now = nowNs();
  if (!more || p->count == 0) ++p->count;
  if (p->count <= kSlots) p->endNs[p->count - 1] = now;
}

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using CopySubBuffer = void (*)(void*, unsigned long, int, int, int, int);
CopySubBuffer realCopySubBuffer = nullptr;
bool flushed = true;  // the next copy starts a frame

void copySubBuffer(void* display, unsigned long drawable, int x, int y, int w, int h) {
  realCopySubBuffer(display, drawable, x, y, w, h);
  presented(!flushed);
  flushed = false;
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
  static const auto real = next<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
  real(renderer);
  presented(false);
}

// SDL's software renderer in a window: only the changed rectangles go to it, in one call.
int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
  static const auto real = next<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
  const int result = real(window, rects, count);
  presented(false);
  return result;
}

int SDL_RenderFlush(SDL_Renderer* renderer) {
  static const auto real = next<int (*)(SDL_Renderer*)>("SDL_RenderFlush");
  flushed = true;
  return real(renderer);
}

void* SDL_GL_GetProcAddress(const char* name) {
  static const auto real = next<void* (*)(const char*)>("SDL_GL_GetProcAddress");
  void* found = real(name);
  if (found && std::strcmp(name, "glXCopySubBufferMESA") == 0) {
    realCopySubBuffer = reinterpret_cast<CopySubBuffer>(found);
    return reinterpret_cast<void*>(&copySubBuffer);
  }
  return found;
}

}  // extern "C"
