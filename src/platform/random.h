// The random source: the voice-set draw, the voice choices and the like. Seedable, so that a
// run can be repeated; a test scripts the draws.
#pragma once

#include <cstdint>
#include <random>

namespace pelmark::platform {

class Random {
 public:
  virtual ~Random() = default;
  // A uniform number in [0, 1).
  virtual double Next() = 0;
  // Starts the sequence again from `seed` (the program reseeds from the clock where the game
  // always did).
  virtual void Seed(std::uint32_t seed) = 0;
  // A uniform whole number 0 to k - 1 (0 when k <= 1): floor(k * Next()).
  int Draw(int k);
};

class RealRandom final : public Random {
 public:
  RealRandom() : gen_(std::random_device{}()) {}
  double Next() override;
  void Seed(std::uint32_t seed) override { gen_.seed(seed); }

 private:
  std::mt19937 gen_;
};

}  // namespace pelmark::platform
