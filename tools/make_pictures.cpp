// Makes the two stage pictures of the game: Data/sky2.jpg (a daytime sky with
// soft clouds) and Data/Dirt.jpg (layered earth with pebbles), both 1920 x 1080
// baseline JPEGs with 4:2:0 chroma. No pixel is pure black or pure white: the
// game makes black see-through on its layers and uses white for text.
//
// Usage: make_pictures OUTPUT_DIR
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int JPEG_QUALITY = 92;
// Every channel stays inside these bounds, far enough from 0 and 255 that the
// JPEG round trip cannot reach pure black or pure white.
constexpr int CHANNEL_MIN = 14;
constexpr int CHANNEL_MAX = 242;

// ---- Noise ----

uint32_t hash2(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

double lattice(int x, int y, uint32_t seed) { return (hash2(x, y, seed) & 0xFFFFFF) / double(0xFFFFFF); }

double smooth(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise in [0, 1], periodic in x with `period` lattice cells so that the
// pictures could be tiled sideways without a seam.
double value_noise(double x, double y, uint32_t seed, int period) {
  int xi = static_cast<int>(std::floor(x));
  int yi = static_cast<int>(std::floor(y));
  double fx = smooth(x - xi);
  double fy = smooth(y - yi);
  auto wrap = [period](int v) { return period > 0 ? ((v % period) + period) % period : v; };
  double a = lattice(wrap(xi), yi, seed);
  double b = lattice(wrap(xi + 1), yi, seed);
  double c = lattice(wrap(xi), yi + 1, seed);
  double d = lattice(wrap(xi + 1), yi + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Fractal sum of octaves, normalised to [0, 1].
double fbm(double x, double y, int octaves, uint32_t seed, int period, double gain = 0.5) {
  double sum = 0, amplitude = 1, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amplitude * value_noise(x, y, seed + 17u * i, period);
    total += amplitude;
    amplitude *= gain;
    x *= 2;
    y *= 2;
    period *= 2;
  }
  return sum / total;
}

double smoothstep(double e0, double e1, double v) {
  double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

struct Rgb {
  double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void put(std::vector<uint8_t>& image, int x, int y, Rgb c) {
  uint8_t* p = &image[(static_cast<size_t>(y) * WIDTH + x) * 3];
  p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(c.r)), CHANNEL_MIN, CHANNEL_MAX));
  p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(c.g)), CHANNEL_MIN, CHANNEL_MAX));
  p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(c.b)), CHANNEL_MIN, CHANNEL_MAX));
}

// ---- Sky ----

std::vector<uint8_t> make_sky() {
  std::vector<uint8_t> image(static_cast<size_t>(WIDTH) * HEIGHT * 3);
  const Rgb zenith{38, 78, 158};
  const Rgb middle{86, 138, 206};
  const Rgb horizon{188, 206, 226};
  const Rgb haze{226, 200, 170};
  const Rgb cloudLight{238, 238, 236};
  const Rgb cloudShade{150, 160, 186};
  for (int y = 0; y < HEIGHT; ++y) {
    double v = double(y) / (HEIGHT - 1);
    Rgb base = v < 0.55 ? mix(zenith, middle, smoothstep(0.0, 0.55, v)) : mix(middle, horizon, smoothstep(0.55, 1.0, v));
    base = mix(base, haze, 0.35 * smoothstep(0.80, 1.0, v));
    // Clouds gather in a band across the upper half and thin out towards the horizon.
    double band = std::exp(-std::pow((v - 0.30) / 0.22, 2)) * 0.9 + 0.15;
    for (int x = 0; x < WIDTH; ++x) {
      Rgb c = base;
      // Clouds are stretched sideways: the noise runs slower in x than in y.
      double nx = x / 380.0, ny = y / 150.0;
      double warp = fbm(nx * 0.7, ny * 0.7, 3, 91u, 0);
      double density = fbm(nx + warp * 1.3, ny + warp * 0.6, 6, 7u, 0) * band;
      double cover = smoothstep(0.40, 0.62, density);
      if (cover > 0) {
        // Light from above: the lower side of each cloud is shaded.
        double below = fbm(nx + warp * 1.3, (y + 18) / 150.0 + warp * 0.6, 6, 7u, 0) * band;
        double shade = smoothstep(0.0, 0.12, below - density + 0.05);
        Rgb cloud = mix(cloudLight, cloudShade, 0.55 * shade + 0.25 * v);
        c = mix(c, cloud, cover * 0.92);
      }
      put(image, x, y, c);
    }
  }
  return image;
}

// ---- Dirt ----

std::vector<uint8_t> make_dirt() {
  std::vector<uint8_t> image(static_cast<size_t>(WIDTH) * HEIGHT * 3);
  // Strata from the top down; the boundaries wander with the noise below.
  const Rgb strata[] = {{122, 84, 52}, {104, 70, 44}, {136, 98, 62}, {96, 66, 46}, {118, 90, 64}, {84, 60, 42}};
  constexpr int STRATA = sizeof(strata) / sizeof(strata[0]);
  for (int y = 0; y < HEIGHT; ++y) {
    for (int x = 0; x < WIDTH; ++x) {
      double wobble = (fbm(x / 260.0, y / 260.0, 4, 301u, 0) - 0.5) * 0.35;
      double depth = double(y) / HEIGHT + wobble;
      double layer = std::clamp(depth, 0.0, 0.999) * STRATA;
      int i = static_cast<int>(layer);
      double t = smoothstep(0.85, 1.0, layer - i);
      Rgb c = mix(strata[i], strata[std::min(i + 1, STRATA - 1)], t);
      // Clumps and grain: broad lumps, then sand-sized grit.
      double clump = fbm(x / 40.0, y / 28.0, 4, 55u, 0);
      double grain = lattice(x, y, 999u);
      double lum = 0.78 + 0.38 * clump + 0.16 * (grain - 0.5);
      c = {c.r * lum, c.g * lum, c.b * lum};
      // Darker damp patches.
      double damp = smoothstep(0.55, 0.75, fbm(x / 120.0, y / 70.0, 3, 777u, 0));
      c = mix(c, Rgb{c.r * 0.72, c.g * 0.70, c.b * 0.72}, damp);
      put(image, x, y, c);
    }
  }
  // Pebbles: small shaded ovals of grey-brown stone with a lit upper left.
  uint32_t state = 12345u;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1 << 24);
  };
  for (int n = 0; n < 420; ++n) {
    double cx = next() * WIDTH, cy = next() * HEIGHT;
    double size = next();
    double rx = 2 + size * size * 14, ry = rx * (0.5 + next() * 0.4);
    double tone = next();
    Rgb stone = mix(Rgb{96, 84, 70}, Rgb{146, 128, 104}, tone);
    for (int y = static_cast<int>(cy - ry - 2); y <= static_cast<int>(cy + ry + 2); ++y) {
      for (int x = static_cast<int>(cx - rx - 2); x <= static_cast<int>(cx + rx + 2); ++x) {
        if (x < 0 || y < 0 || x >= WIDTH || y >= HEIGHT) continue;
        double ux = (x - cx) / rx, uy = (y - cy) / ry;
        double d = ux * ux + uy * uy;
        if (d > 1.0) continue;
        double light = 0.8 + 0.3 * std::clamp(-(ux + uy) * 0.7, -1.0, 1.0);
        double edge = smoothstep(1.0, 0.75, d);
        uint8_t* p = &image[(static_cast<size_t>(y) * WIDTH + x) * 3];
        Rgb under{double(p[0]), double(p[1]), double(p[2])};
        Rgb lit{stone.r * light, stone.g * light, stone.b * light};
        put(image, x, y, mix(under, lit, edge));
      }
    }
  }
  return image;
}

// ---- JPEG ----

bool write_jpeg(const std::string& path, const std::vector<uint8_t>& rgb) {
  tjhandle handle = tjInitCompress();
  if (!handle) return false;
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  int rc = tjCompress2(handle, rgb.data(), WIDTH, WIDTH * 3, HEIGHT, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                       JPEG_QUALITY, TJFLAG_ACCURATEDCT);
  bool ok = rc == 0;
  if (ok) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ok = f && std::fwrite(jpeg, 1, size, f) == size;
    if (f) ok = (std::fclose(f) == 0) && ok;
  }
  if (!ok) std::fprintf(stderr, "make_pictures: cannot write %s: %s\n", path.c_str(), tjGetErrorStr2(handle));
  tjFree(jpeg);
  tjDestroy(handle);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_pictures OUTPUT_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  bool ok = write_jpeg(dir + "/sky2.jpg", make_sky());
  ok = write_jpeg(dir + "/Dirt.jpg", make_dirt()) && ok;
  return ok ? 0 : 1;
}
