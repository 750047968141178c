// The memory report: how much memory this machine has and has free, and
// how much of it this program uses, read from the system's own counters.
#include "memory.h"

#include <cstdio>
#include <cstring>

namespace {

// The value in kB of a "Name:  123 kB" line of a /proc file, -1 if absent.
long procValue(const char* path, const char* field) {
    std::FILE* file = std::fopen(path, "r");
    if (!file) return -1;
    char line[256];
    long value = -1;
    std::size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            std::sscanf(line + length + 1, "%ld", &value);
            break;
        }
    }
    std::fclose(file);
    return value;
}

std::string reportLine(const char* label, long kilobytes) {
    char line[96];
    if (kilobytes < 0)
        std::snprintf(line, sizeof line, "  %-36s %14s\n", label, "unknown");
    else
        std::snprintf(line, sizeof line, "  %-36s %11ld KB\n", label, kilobytes);
    return line;
}

} // namespace

std::string memoryReport() {
    std::string report = "\nMemory report\n\n";
    report += reportLine("Total memory", procValue("/proc/meminfo", "MemTotal"));
    report += reportLine("Free memory", procValue("/proc/meminfo", "MemFree"));
    report += reportLine("Available memory", procValue("/proc/meminfo", "MemAvailable"));
    report += reportLine("Kemb resident memory", procValue("/proc/self/status", "VmRSS"));
    report += reportLine("Kemb largest resident memory", procValue("/proc/self/status", "VmHWM"));
    report += reportLine("Kemb address space", procValue("/proc/self/status", "VmSize"));
    report += "\n";
    return report;
}
