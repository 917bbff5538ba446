#pragma once

#include <string>
#include <string_view>

#include "console/cp437.h"

namespace vureroz {

// Where the program's own text goes when it is not the screen: standard
// output and standard error, as the platform writes them. The text is UTF-8
// with LF line ends; a platform that has a console of its own turns it into
// the console's form there.
class TextOutput {
public:
    virtual ~TextOutput() = default;

    // Writes the whole of `text`; false once any of it could not be written.
    virtual bool write(std::string_view text) = 0;
    // What the reader can be sent beyond ASCII: the user's locale decides,
    // as it does for the screen.
    virtual CharacterSet characters() const { return CharacterSet::Utf8; }
};

// Holds what is written, for callers that want the text itself.
class StringOutput final : public TextOutput {
public:
    explicit StringOutput(CharacterSet characters = CharacterSet::Utf8)
        : characters_(characters) {}

    bool write(std::string_view text) override {
        if (failing_) return false;
        text_.append(text);
        return true;
    }

    CharacterSet characters() const override { return characters_; }

    const std::string& str() const { return text_; }
    // Every later write fails, as on a closed descriptor.
    void fail() { failing_ = true; }

private:
    CharacterSet characters_;
    std::string text_;
    bool failing_ = false;
};

}  // namespace vureroz
