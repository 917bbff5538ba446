#include "console/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vureroz {
namespace {

TEST(VisibleText, ShowsEveryControlAndStrayByteAsItsBytes) {
    struct Case {
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"hero.voq", "hero.voq"},
        {"h\xc3\xa9ro \xe2\x95\x9b.voq", "h\xc3\xa9ro \xe2\x95\x9b.voq"},  // é and a box line stay
        {"a\x1b[2J\x07\x7f", "a\\x1B[2J\\x07\\x7F"},                        // C0 and DEL
        {"X\xc2\x9b" "2J\xc2\x80\xc2\x9f\xc2\xa0", "X\\xC2\\x9B2J\\xC2\\x80\\xC2\\x9F\xc2\xa0"},  // C1 as UTF-8
        {"X\x9b" "2J\x80", "X\\x9B2J\\x80"},                                // C1 as raw bytes
        {"\xc0\x80\xed\xa0\x80\xe2\x94", "\\xC0\\x80\\xED\\xA0\\x80\\xE2\\x94"},  // no UTF-8
        {"a\\x1B", "a\\x1B"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(visibleText(c.text), c.shown) << c.shown;
        EXPECT_EQ(visibleText(c.shown), c.shown) << "a second pass changes nothing";
    }
}

}  // namespace
}  // namespace vureroz
