// WAV files written by the tests themselves: a mono 16-bit PCM file whose samples a function of
// time gives, for the unit and the end-to-end tests alike.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>

namespace quorl::test_audio {

inline void putLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The 44-byte header of a 16-bit PCM WAV holding `dataBytes` of audio. A test of a header that
// lies may declare another amount of audio, or another sample size, than the file holds.
inline std::string wavHeader(std::uint16_t channels, std::uint32_t rate, std::uint32_t dataBytes,
                             std::uint16_t bits = 16,
                             std::optional<std::uint32_t> declaredBytes = std::nullopt) {
  const std::uint32_t blockBytes = 2u * channels;
  std::string wav = "RIFF";
  putLittleEndian(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  putLittleEndian(wav, 16, 4);
  putLittleEndian(wav, 1, 2);  // PCM
  putLittleEndian(wav, channels, 2);
  putLittleEndian(wav, rate, 4);
  putLittleEndian(wav, rate * blockBytes, 4);
  putLittleEndian(wav, blockBytes, 2);
  putLittleEndian(wav, bits, 2);
  wav += "data";
  putLittleEndian(wav, declaredBytes.value_or(dataBytes), 4);
  return wav;
}

// A 16-bit sample (-1 to 1) appended to a WAV's audio.
inline void putSample(std::string& wav, double value) {
  putLittleEndian(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 32767)), 2);
}

// A mono 16-bit PCM WAV of `seconds`, its samples (-1 to 1) given by `sampleAt(seconds)`.
template <class Wave>
std::string wav(double seconds, std::uint32_t rate, Wave sampleAt) {
  const auto samples = static_cast<std::uint32_t>(seconds * rate);
  std::string wav = wavHeader(1, rate, samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) putSample(wav, sampleAt(double(i) / rate));
  return wav;
}

// A mono 16-bit PCM WAV with a 440 Hz tone.
inline std::string wavTone(double seconds, std::uint32_t rate = 22050) {
  return wav(seconds, rate,
             [](double t) { return 0.3 * std::sin(2 * std::numbers::pi * 440 * t); });
}

// `wav` followed by `chunks` empty chunks: more than any check made before decoding reads, so in a
// file that goes on with holes past them only the watch over a decoder meets its parser walking
// the holes, eight bytes at a time.
inline std::string withEmptyChunks(std::string wav, int chunks = 1000) {
  for (int i = 0; i < chunks; ++i) wav += std::string("junk\0\0\0\0", 8);
  return wav;
}

}  // namespace quorl::test_audio
