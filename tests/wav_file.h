// WAV files written by the tests themselves: a mono 16-bit PCM file whose samples a function of
// time gives, for the unit and the end-to-end tests alike.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace quorl::test_audio {

inline void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A mono 16-bit PCM WAV of `seconds`, its samples (-1 to 1) given by `sampleAt(seconds)`.
template <class Wave>
std::string wav(double seconds, std::uint32_t rate, Wave sampleAt) {
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string wav = "RIFF";
  putLittleEndian(wav, 36 + samples * 2, 4);
  wav += "WAVEfmt ";
  putLittleEndian(wav, 16, 4);
  putLittleEndian(wav, 1, 2);  // PCM
  putLittleEndian(wav, 1, 2);  // mono
  putLittleEndian(wav, rate, 4);
  putLittleEndian(wav, rate * 2, 4);
  putLittleEndian(wav, 2, 2);
  putLittleEndian(wav, 16, 2);
  wav += "data";
  putLittleEndian(wav, samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double value = sampleAt(double(i) / rate);
    putLittleEndian(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
  }
  return wav;
}

// A mono 16-bit PCM WAV with a 440 Hz tone.
inline std::string wavTone(double seconds, std::uint32_t rate = 22050) {
  return wav(seconds, rate,
             [](double t) { return 0.3 * std::sin(2 * std::numbers::pi * 440 * t); });
}

}  // namespace quorl::test_audio
