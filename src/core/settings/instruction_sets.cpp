/*
 * Keeps two process-wide words, the instruction sets the processor has and those that are allowed,
 * and answers the usage queries from their intersection. Detection fills the first word and opens
 * the second. A level, which a cap file can lower, or an explicit mask then replaces the second.
 * Until detection has run, the first word is zero and the queries report nothing usable.
 */
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/settings/settings.h"
#include "cpuinfo/instruction_sets.h"

namespace qz {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kEverySet = 0xFFFFFFFF;
constexpr int32_t kHighestLevel = 4;

constinit std::atomic<uint32_t> instructionSetBits{0};
constinit std::atomic<uint32_t> instructionSetMask{kEverySet};

#ifndef QZ_CONFIG_DIR
#error "QZ_CONFIG_DIR names the folder of the machine-wide settings"
#endif
constexpr const char* kCapPath = QZ_CONFIG_DIR "/MMX";

// Level n allows the n lowest instruction sets.
uint32_t MaskOfLevel(int32_t level) {
  if (level == kAllInstructionSetsLevel) return kEverySet;
  if (level <= 0) return 0;
  // Level 3 gives (1 << 3) - 1 = 7, the three lowest bits. Levels above 4 give 15 like level 4, so
  // the higher bits open only through kAllInstructionSetsLevel.
  return (1u << std::min(level, kHighestLevel)) - 1;
}

uint32_t Usable(uint32_t set) {
  return instructionSetBits.load(kRelaxed) & instructionSetMask.load(kRelaxed) & set;
}

}  // namespace

uint32_t InstructionSetMask() { return instructionSetMask.load(kRelaxed); }

void DetectInstructionSets() {
  instructionSetBits.store(cpu::DetectInstructionSetBits(), kRelaxed);
  instructionSetMask.store(kEverySet, kRelaxed);
}

// A cap is written as a DWORD would be: values above 0x7FFFFFFF read as negative levels.
std::optional<int32_t> ReadInstructionSetCap(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return std::nullopt;
  char text[32];
  const size_t length = std::fread(text, 1, sizeof(text), file);
  std::fclose(file);

  const char* begin = text;
  const char* end = text + length;
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (begin != end && isBlank(*begin)) ++begin;
  while (end != begin && isBlank(end[-1])) --end;
  int64_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  // A full buffer may hold just the start of a longer file, so text of 32 bytes or more is
  // refused. Characters left after the number are refused too.
  if (length == sizeof(text) || begin == end || error != std::errc{} || stop != end) return std::nullopt;
  if (value < INT32_MIN || value > int64_t{UINT32_MAX}) return std::nullopt;
  // The text 4294967295 becomes -1 here, and MaskOfLevel turns that into an empty mask.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

uint32_t InitInstructionSetLevel(int32_t level, const char* capPath) {
  // The cap can lower the level but not raise it: a request for all sets with a cap of 2 becomes
  // level 2, mask 3.
  if (const std::optional<int32_t> cap = ReadInstructionSetCap(capPath)) level = std::min(level, *cap);
  instructionSetMask.store(MaskOfLevel(level), kRelaxed);
  return GetInstructionSetFlag();
}

uint32_t InitInstructionSetLevel(int32_t level) { return InitInstructionSetLevel(level, kCapPath); }

}  // namespace qz

using namespace qz;

uint32_t GetInstructionSetBitField() { return instructionSetBits.load(kRelaxed); }

// Both fill in the settings first, so that the first use of the settings does not replace the caller's mask.
uint32_t SetInstructionSetMask(uint32_t mask) {
  InitSettingsOnce();
  instructionSetMask.store(mask, kRelaxed);
  return Usable(mask);
}

uint32_t InitInstructionSetFlag(int32_t level) {
  InitSettingsOnce();
  return InitInstructionSetLevel(level);
}

uint32_t GetInstructionSetFlag() {
  const uint32_t usable = Usable(kEverySet);
  for (int32_t level = kHighestLevel; level > 0; --level) {
    // The highest usable bit decides, whether or not the lower ones are set: usable bits 0101 give
    // level 3.
    if (usable & (1u << (level - 1))) return static_cast<uint32_t>(level);
  }
  return 0;
}

uint32_t UseMMX() { return Usable(QZ_INSTRUCTION_SET_MMX); }
uint32_t UseExtendedMMX() { return Usable(QZ_INSTRUCTION_SET_EXTENDED_MMX); }
uint32_t UseSSE() { return Usable(QZ_INSTRUCTION_SET_SSE); }
uint32_t UseSSE2() { return Usable(QZ_INSTRUCTION_SET_SSE2); }
uint32_t UseSSE3() { return Usable(QZ_INSTRUCTION_SET_SSE3); }
uint32_t UseSSE4_1() { return Usable(QZ_INSTRUCTION_SET_SSE4_1); }
uint32_t UseSSE4_2() { return Usable(QZ_INSTRUCTION_SET_SSE4_2); }
