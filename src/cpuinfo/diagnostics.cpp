#include "cpuinfo/diagnostics.h"

namespace qz::cpu {

void CPUInfoLog(const DiagnosticReceivers& receivers, LogLevel level, const char* text,
                std::source_location where) {
  const char* shown = text ? text : "<NULL>";
  const int line = static_cast<int>(where.line());
  if (receivers.structured) {
    receivers.structured(static_cast<int>(level), where.file_name(), line, where.function_name(), shown);
  }
  if (receivers.line) {
    const std::string formatted = FormatText(1024, "%s(%d): %s", where.file_name(), line, shown);
    receivers.line(static_cast<int>(level), formatted.c_str());
  }
}

}  // namespace qz::cpu
