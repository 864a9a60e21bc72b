// The window recorder at 1280 × 720: CPU time per second of recording and
// pictures written per second, with a window that changes in every frame
// (the worst case: no frame is skipped as unchanged). The pictures come from
// a made-up window, so this measures composition and H.264 encoding; the X11
// grab adds a shared-memory copy per frame on top.
//
// Counters: cpu_per_second (CPU seconds per recorded second; 1.0 = one core)
// and frames_per_second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

#include "recording/recorder_thread.h"

namespace {

namespace fs = std::filesystem;
using namespace mirevak;

// A window whose content scrolls by a few pixels every frame (pictures made
// in advance, so that making them costs nothing while recording).
class MovingWindow final : public platform::WindowCapture {
 public:
  MovingWindow(int width, int height) : width_(width), height_(height) {
    for (int n = 0; n < 8; ++n) {
      auto& pixels = pictures_.emplace_back(static_cast<std::size_t>(width) * height * 4);
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const int v = x + y + n * 3;
          std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
          p[0] = static_cast<std::uint8_t>(v);
          p[1] = static_cast<std::uint8_t>(v >> 1);
          p[2] = static_cast<std::uint8_t>((x * y) >> 6);
          p[3] = 0xff;
        }
      }
    }
  }
  Result<platform::WindowSize> window_size() override { return platform::WindowSize{width_, height_}; }
  Result<platform::WindowGrab> grab() override {
    const auto& pixels = pictures_[static_cast<std::size_t>(frames_++) % pictures_.size()];
    return platform::WindowGrab{platform::WindowFrame{width_, height_, pixels.data()}};
  }
  int frames() const { return frames_; }

 private:
  int width_, height_;
  int frames_ = 0;
  std::vector<std::vector<std::uint8_t>> pictures_;
};

double process_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_Record1280x720(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("mv-recording-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto seconds = std::chrono::seconds(state.range(0));
  double cpu = 0, wall = 0, frames = 0;
  for (auto _ : state) {
    auto stop = std::make_shared<recording::StopSignal>();
    MovingWindow* window = nullptr;
    int grabbed = 0;
    // Measured from the first picture on: making the pictures is set-up.
    double cpu_before = 0;
    std::chrono::steady_clock::time_point began;
    platform::WindowCaptureOpener open =
        [&](const platform::NativeWindowHandle&) -> Result<std::unique_ptr<platform::WindowCapture>> {
      auto made = std::make_unique<MovingWindow>(1280, 720);
      window = made.get();
      cpu_before = process_cpu_seconds();
      began = std::chrono::steady_clock::now();
      return std::unique_ptr<platform::WindowCapture>(std::move(made));
    };
    std::thread recorder([&] {
      recording::RecorderArguments args{dir / "bench.recording.mp4", {}, stop};
      auto done = recording::capture_main_window(args, open);
      if (!done) state.SkipWithError(done.error().display().c_str());
      grabbed = window ? window->frames() : 0;
    });
    std::this_thread::sleep_for(seconds + std::chrono::milliseconds(500));
    stop->request();
    recorder.join();
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    cpu += process_cpu_seconds() - cpu_before;
    frames += grabbed;
  }
  state.counters["cpu_per_second"] = cpu / wall;
  state.counters["frames_per_second"] = frames / wall;
  fs::remove_all(dir);
}
BENCHMARK(BM_Record1280x720)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
