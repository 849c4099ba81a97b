// Which compiled variant of a vectorised pixel pass runs, for the tests that
// run each variant the processor has against a plain per-pixel rule. Not for
// the game, which always gets the best variant the processor runs.
#pragma once

enum class PassVariant {
  BEST,      // the fastest the processor runs (the choice at start)
  BASELINE,  // the build's baseline instruction set
  AVX2,      // 256-bit vectors
};

// Makes gfx_clear_color's pass run this variant from now on; false, and no
// change, when the processor cannot run it.
bool gfx_use_clear_variant(PassVariant variant);
