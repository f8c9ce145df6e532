#include "cpuinfo/diagnostics.h"

namespace qz::cpu {

void CPUInfoLog(const DiagnosticReceivers& receivers, LogLevel level, const char* text, SourcePlace where) {
  const char* shown = text ? text : "<NULL>";
  if (receivers.structured) {
    receivers.structured(static_cast<int>(level), where.file, where.line, where.function, shown);
  }
  if (receivers.line) {
    const std::string formatted = FormatText(1024, "%s(%d): %s", where.file, where.line, shown);
    receivers.line(static_cast<int>(level), formatted.c_str());
  }
}

}  // namespace qz::cpu
