/*
 * Steps a clock-seeded 64-bit linear congruential generator once per name and spells part of its
 * state as base-62 digits after the prefix.
 */
#include "temporary_names.h"

#include <chrono>

TemporaryNames::TemporaryNames()
    : state_(static_cast<std::uint64_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

std::string TemporaryNames::next() {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  state_ = state_ * 6364136223846793005u + 1442695040888963407u;
  // The lowest bits of such a generator repeat after short periods, so they are dropped.
  std::uint64_t bits = state_ >> 16;
  std::string name(kTemporaryPrefix);
  while (name.size() < kTemporaryNameLength) {
    name.push_back(kAlphabet[bits % (sizeof kAlphabet - 1)]);
    bits /= sizeof kAlphabet - 1;
  }
  return name;
}
