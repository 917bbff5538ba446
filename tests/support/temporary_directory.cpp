#include "support/temporary_directory.h"

#include <random>
#include <string>

namespace vureroz::testing {

// Six random letters and digits, as mkdtemp makes them: some tests show the
// path on one row of the screen.
std::filesystem::path makeTemporaryDirectory(std::string_view prefix) {
    static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 random{std::random_device{}()};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
        std::string name(prefix);
        for (int count = 0; count < 6; ++count) {
            name.push_back(kAlphabet[random() % kAlphabet.size()]);
        }
        // Made by this call only when it did not exist: no other run shares it.
        if (std::filesystem::create_directory(base / name)) return base / name;
    }
}

}  // namespace vureroz::testing
