// What the program weighs: its size, the memory it holds once the menu is on
// a terminal, and the time from its start until then. A change that brings
// large parts of the standard library back shows here first.
//
// The program is the one built next to this benchmark; VUREROZ_FOOTPRINT_PROGRAM
// names another one to compare (it must draw the menu prompt and end on
// "100" and Enter).
#include <benchmark/benchmark.h>

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The menu is complete once the end of its prompt has arrived.
constexpr std::string_view kMenuEnd = "saving)";
constexpr auto kTimeout = std::chrono::seconds(10);

std::string programPath() {
    const char* other = std::getenv("VUREROZ_FOOTPRINT_PROGRAM");
    return other != nullptr ? other : VUREROZ_BINARY;
}

// The bytes the loader maps from the file: what stripping leaves, less the
// section table.
std::uint64_t loadedBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    Elf64_Ehdr header{};
    std::uint64_t total = 0;
    if (std::fread(&header, sizeof header, 1, file) == 1 &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64) {
        for (int i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment{};
            std::fseek(file, static_cast<long>(header.e_phoff + i * sizeof segment), SEEK_SET);
            if (std::fread(&segment, sizeof segment, 1, file) != 1) break;
            if (segment.p_type == PT_LOAD) total += segment.p_filesz;
        }
    }
    std::fclose(file);
    return total;
}

// Kilobytes of a "VmHWM:" or "VmRSS:" line of /proc/PID/status.
long statusKilobytes(pid_t pid, const char* field) {
    std::FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (status == nullptr) return -1;
    char line[256];
    long kilobytes = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, field, std::strlen(field)) == 0) {
            kilobytes = std::strtol(line + std::strlen(field), nullptr, 10);
        }
    }
    std::fclose(status);
    return kilobytes;
}

// Reads the terminal until `wanted` has come, or it closes, or time is up.
bool readUntil(int master, std::string_view wanted, std::string& seen) {
    const auto deadline = Clock::now() + kTimeout;
    while (seen.find(wanted) == std::string::npos) {
        if (Clock::now() > deadline) return false;
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(master, buffer, sizeof buffer);
        if (count <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

struct MenuRun {
    double seconds = 0;
    long peakKilobytes = 0;
};

MenuRun runToMenu(const std::string& program, const fs::path& characterFile) {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    int master = -1;
    const auto start = Clock::now();
    const pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child == -1) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(program.c_str(), program.c_str(), characterFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    const bool drawn = readUntil(master, kMenuEnd, seen);
    MenuRun run;
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.peakKilobytes = statusKilobytes(child, "VmHWM:");
    if (drawn) {
        [[maybe_unused]] ssize_t written = write(master, "100\r", 4);
        readUntil(master, "\x01never", seen);  // to the end of the program's output
    } else {
        kill(child, SIGKILL);
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    if (!drawn) throw std::runtime_error(program + " drew no menu: " + seen.substr(0, 200));
    return run;
}

void StartToCompleteMenu(benchmark::State& state) {
    const std::string program = programPath();
    const fs::path directory = fs::temp_directory_path() / ("vureroz-footprint-" + std::to_string(getpid()));
    fs::create_directories(directory);
    const fs::path characterFile = directory / "hero.voq";
    fs::copy_file(fs::path(VUREROZ_EXAMPLES) / "hero.voq", characterFile,
                  fs::copy_options::overwrite_existing);
    // The median: where the kernel maps a library moves from run to run, and
    // with it how many of the library's pages one touch brings in.
    std::vector<long> peaks;
    try {
        for (auto _ : state) {
            const MenuRun run = runToMenu(program, characterFile);
            state.SetIterationTime(run.seconds);
            peaks.push_back(run.peakKilobytes);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    std::sort(peaks.begin(), peaks.end());
    fs::remove_all(directory);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(program));
    state.counters["loaded_bytes"] = static_cast<double>(loadedBytes(program));
    state.counters["peak_rss_kB_at_menu"] =
        peaks.empty() ? 0.0 : static_cast<double>(peaks[peaks.size() / 2]);
}

BENCHMARK(StartToCompleteMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
