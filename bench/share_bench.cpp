// The cost of sharing the result at the end of a frame: capturing a 1080x1350 share area of the
// drawn share menu, encoding it as PNG, and writing the file. Encoders compared on the same
// captured pixels: libpng and libspng at zlib levels and filter choices, zlib's run-length
// strategy, and libdeflate under a minimal PNG container. Each case reports the file size.
//
//   build/bench/share_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "engine/Runtime.h"
#include "engine/Texture.h"
#include "game/GameTypes.h"
#include "game/GlobalObserver.h"
#include "game/MainController.h"
#include "platform/image/PngCodec.h"
#include "platform/sdl/SdlPlatform.h"
#include "share/Share.h"

namespace {

// Times the share path case by case, over one game scene that is built on first use and kept for
// the whole run. Encoder cases all go through one timing helper, which first checks that the scene
// came up, then takes the shared RGBA pixels and times only the encoding. The candidates return a
// complete PNG in memory and assume tightly packed rows of exactly this width and height, so the
// captured area must keep the same size. The capture and end-of-frame cases read the drawn scene
// directly in each iteration.
constexpr int kWidth = 1080, kHeight = 1350;

/// The game scene on the headless platform with its share menu shown, so the area read back
/// is the real card over the real game.
struct ShareScene {
  platform::SdlPlatform sdl;
  // Null means the setup failed, which is what ok() tests. Declared after sdl, so it is destroyed
  // before the platform whose services it was given.
  std::unique_ptr<engine::Runtime> runtime;
  std::string dataDir =
      (std::filesystem::temp_directory_path() / ("moolark-share-bench-" + std::to_string(::getpid()))).string();
  std::string error;
  engine::Rect area;

  // Failure cannot be returned from here, so each early exit leaves runtime null and the reason in
  // error.
  ShareScene() {
    engine::log::setStderrEnabled(false);
    std::filesystem::create_directories(dataDir);
    platform::PlatformOptions options;
    options.headless = true;
    // The card (900 x 1200 layout units) is 1125 pixels high here; the read area is the
    // issue's 1080 x 1350 around its centre.
    options.width = 1215;
    options.height = 2160;
    options.assetDir = MOOLARK_ASSET_DIR;
    options.dataDir = dataDir;
    if (!sdl.open(options, &error)) return;
    engine::RuntimeConfig config;
    config.assetDir = MOOLARK_ASSET_DIR;
    config.dataDir = dataDir;
    // Repeats the platform's size set above, and the area below is worked out from the same
    // numbers; change them together.
    config.screenSize = {1215, 2160};
    runtime = std::make_unique<engine::Runtime>(config, sdl.services());
    sdl.attach(*runtime);
    registerGameTypes(engine::TypeRegistry::global());
    runtime->scenes().setBuildList(
        {"scenes/policy.json", "scenes/menu.json", "scenes/choose.json", "scenes/game.json"});
    GlobalStats::GlobalObserver::numeric_value = 1;
    if (!runtime->scenes().loadSceneNow(3, &error)) {
      // Dropped because a runtime without its scene would still pass ok().
      runtime.reset();
      return;
    }
    runtime->runFrame(1.0f / 60);
    MainController::GetInstance()->ShowScreen(Enums::ScreenState::ShareMenu);
    // The menu was switched on after the previous frame, so one more frame has to draw it before
    // its pixels can be read.
    runtime->runFrame(1.0f / 60);
    // Centred: left is (1215 - 1080) / 2 = 67.5 and top is (2160 - 1350) / 2 = 405.
    area = {(1215 - kWidth) / 2.0f, (2160 - kHeight) / 2.0f, kWidth, kHeight};
  }
  // Call before capture() or captured(), which use the runtime without testing it. A failed setup
  // marks the case as skipped with its message.
  bool ok(benchmark::State& state) {
    if (runtime) return true;
    state.SkipWithError(error.c_str());
    return false;
  }
  std::vector<std::uint8_t> capture() {
    std::vector<std::uint8_t> rgba;
    runtime->readScreenPixels(area, rgba);
    return rgba;
  }
};

// Built by the first case that asks for it, and never retried: after a failed setup every case
// that checks ok() is skipped.
ShareScene& scene() {
  static ShareScene s;
  return s;
}

// Read once, so that every encoder gets identical bytes and the file sizes can be compared.
const std::vector<std::uint8_t>& captured() {
  static const std::vector<std::uint8_t> pixels = scene().capture();
  return pixels;
}

// --- candidate encoders ---------------------------------------------------------------------

std::vector<std::uint8_t> encodeLibpng(const std::vector<std::uint8_t>& rgba, int level, int filters, int strategy) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero value; the caller then gets an
  // empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  // libpng delivers the file in pieces, and each is appended to `out` through the pointer
  // registered here.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Level, strategy and filters have to be set before the first row is written.
  png_set_compression_level(png, level);
  png_set_compression_strategy(png, strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * kWidth * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::uint8_t> encodeSpng(const std::vector<std::uint8_t>& rgba, int level, int filters) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  // Zeroed, so the compression and filter methods stay the standard ones and interlacing stays
  // off.
  spng_ihdr ihdr{};
  ihdr.width = kWidth;
  ihdr.height = kHeight;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  spng_set_ihdr(ctx, &ihdr);
  spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
  spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
  std::vector<std::uint8_t> out;
  if (spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
    std::size_t size = 0;
    int error = 0;
    // The buffer now belongs to the caller, hence the copy and the free; both count in the
    // measured time.
    auto* bytes = static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &size, &error));
    if (bytes) out.assign(bytes, bytes + size);
    std::free(bytes);
  }
  spng_ctx_free(ctx);
  return out;
}

// Most significant byte first, as PNG stores integers: 1080 (0x438) becomes 00 00 04 38.
void putBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data, so `start` is taken
// after the length is written. IHDR has length 13 and a checksum over 17 bytes.
void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
  putBE32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  putBE32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

/// PNG with every row filtered by `filter` (0 none, 1 sub, 2 up) and deflated by libdeflate.
std::vector<std::uint8_t> encodeLibdeflate(const std::vector<std::uint8_t>& rgba, int level, int filter) {
  const std::size_t stride = static_cast<std::size_t>(kWidth) * 4;
  // One filter byte precedes each row: 4321 * 1350 = 5,833,350 bytes.
  std::vector<std::uint8_t> raw((stride + 1) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* row = rgba.data() + y * stride;
    const std::uint8_t* above = y > 0 ? row - stride : nullptr;
    std::uint8_t* dst = raw.data() + y * (stride + 1);
    dst[0] = static_cast<std::uint8_t>(filter);
    for (std::size_t i = 0; i < stride; ++i) {
      // Four bytes back is the same channel of the previous pixel. Neighbours outside the picture
      // count as zero.
      const std::uint8_t left = i >= 4 ? row[i - 4] : 0, up = above ? above[i] : 0;
      // The difference wraps modulo 256: 3 with 5 to its left is stored as 254, and a decoder
      // adding 5 gets 3 again.
      dst[1 + i] = static_cast<std::uint8_t>(row[i] - (filter == 1 ? left : filter == 2 ? up : 0));
    }
  }
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  // Sized for the worst case, then cut to the length actually written.
  std::vector<std::uint8_t> z(libdeflate_zlib_compress_bound(c, raw.size()));
  z.resize(libdeflate_zlib_compress(c, raw.data(), raw.size(), z.data(), z.size()));
  libdeflate_free_compressor(c);
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::uint8_t ihdr[13] = {};
  for (int i = 0; i < 4; ++i) {
    ihdr[i] = static_cast<std::uint8_t>(kWidth >> (24 - 8 * i));
    ihdr[4 + i] = static_cast<std::uint8_t>(kHeight >> (24 - 8 * i));
  }
  // Eight bits a channel and colour type 6 (RGBA), as the other two encoders declare; the last
  // three bytes stay zero.
  ihdr[8] = 8;
  ihdr[9] = 6;
  putChunk(out, "IHDR", ihdr, sizeof ihdr);
  putChunk(out, "IDAT", z.data(), z.size());
  putChunk(out, "IEND", nullptr, 0);
  return out;
}

// The scene and pixels are fetched before the loop, so neither setup nor capture is timed.
template <class Encode>
void runEncoder(benchmark::State& state, Encode encode) {
  if (!scene().ok(state)) return;
  const auto& rgba = captured();
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = encode(rgba);
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["KiB"] = static_cast<double>(size) / 1024.0;
  // Counted once per iteration: 1.458 megapixels at 10 ms each gives 145.8 MPix/s.
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Each capture fills a new vector, so its allocation is timed too.
void BM_Capture(benchmark::State& state) {
  if (!scene().ok(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(scene().capture().data());
}
BENCHMARK(BM_Capture)->Unit(benchmark::kMillisecond);

void BM_Libpng(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0)), filters = static_cast<int>(state.range(1));
  runEncoder(state, [&](const auto& rgba) { return encodeLibpng(rgba, level, filters, Z_DEFAULT_STRATEGY); });
}
// Arguments follow the order of the names. Given all filters, libpng chooses one per row; the
// level 1 cases differ only in the filters allowed.
BENCHMARK(BM_Libpng)
    ->ArgNames({"level", "filters"})
    ->Args({6, PNG_ALL_FILTERS})
    ->Args({1, PNG_ALL_FILTERS})
    ->Args({1, PNG_FILTER_SUB})
    ->Args({1, PNG_FILTER_UP})
    ->Args({1, PNG_FILTER_NONE})
    ->Args({3, PNG_FILTER_UP})
    ->Unit(benchmark::kMillisecond);

// Level stays at 1, so each result differs from the BM_Libpng case with the same filter only in
// strategy.
void BM_LibpngRle(benchmark::State& state) {
  const int filters = static_cast<int>(state.range(0));
  runEncoder(state, [&](const auto& rgba) { return encodeLibpng(rgba, 1, filters, Z_RLE); });
}
BENCHMARK(BM_LibpngRle)->ArgNames({"filters"})->Arg(PNG_FILTER_UP)->Arg(PNG_FILTER_SUB)->Unit(benchmark::kMillisecond);

void BM_Spng(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0)), filters = static_cast<int>(state.range(1));
  runEncoder(state, [&](const auto& rgba) { return encodeSpng(rgba, level, filters); });
}
BENCHMARK(BM_Spng)
    ->ArgNames({"level", "filters"})
    ->Args({6, SPNG_FILTER_CHOICE_ALL})
    ->Args({1, SPNG_FILTER_CHOICE_ALL})
    ->Args({1, SPNG_FILTER_CHOICE_SUB})
    ->Args({1, SPNG_FILTER_CHOICE_UP})
    ->Args({1, SPNG_DISABLE_FILTERING})
    ->Unit(benchmark::kMillisecond);

// `filter` is the single number written before each row, not a mask of flags as in the libpng and
// spng cases.
void BM_Libdeflate(benchmark::State& state) {
  const int level = static_cast<int>(state.range(0)), filter = static_cast<int>(state.range(1));
  runEncoder(state, [&](const auto& rgba) { return encodeLibdeflate(rgba, level, filter); });
}
BENCHMARK(BM_Libdeflate)
    ->ArgNames({"level", "filter"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 2})
    ->Args({3, 2})
    ->Args({6, 2})
    ->Unit(benchmark::kMillisecond);

/// What the game does at the end of the frame: the capture into the share texture, the
/// shipped encoder, and the file written beside and renamed into place.
void BM_ShareAtEndOfFrame(benchmark::State& state) {
  if (!scene().ok(state)) return;
  const std::string path = scene().dataDir + "/img_bench.png";
  for (auto _ : state) {
    // Made anew in each iteration, so its allocation is part of the cost.
    engine::Texture texture(kWidth, kHeight);
    texture.readPixels(scene().area, 0, 0);
    if (!Share::writePicture(texture, path)) state.SkipWithError("cannot write the picture");
  }
  state.counters["KiB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
}
BENCHMARK(BM_ShareAtEndOfFrame)->Unit(benchmark::kMillisecond);

/// The shipped encoder alone, for comparison with the candidates above.
void BM_ShippedEncoder(benchmark::State& state) {
  // Kept outside the timed loop, while the output vector is new for each call, as with the
  // candidates.
  platform::PngCodec codec;
  runEncoder(state, [&](const auto& rgba) {
    std::vector<std::uint8_t> png;
    codec.encodePng(kWidth, kHeight, rgba.data(), png, nullptr);
    return png;
  });
}
BENCHMARK(BM_ShippedEncoder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
