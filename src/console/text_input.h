#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vureroz {

// Standard input as the platform reads it, for a document handed to the
// program through a pipe.
class TextInput {
public:
    virtual ~TextInput() = default;

    // Fills up to `size` bytes of `buffer` and returns the count, 0 at the end
    // of the input only; waits until something comes. Raises RunTimeError
    // with the platform's reason when the input cannot be read.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Serves the given text, for callers that have it at hand.
class StringInput final : public TextInput {
public:
    explicit StringInput(std::string text = {}) : text_(std::move(text)) {}

    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t count = std::min(size, text_.size() - position_);
        std::copy_n(text_.data() + position_, count, buffer);
        position_ += count;
        return count;
    }

private:
    std::string text_;
    std::size_t position_ = 0;
};

}  // namespace vureroz
