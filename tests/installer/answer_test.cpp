// The rules that turn a typed answer into a configuration line.
#include <gtest/gtest.h>

#include "installer/answer.h"

TEST(InstallerAnswer, Rules) {
    struct Case {
        const char* typed;
        const char* want;  // nullptr: refused with "Redo from start"
    } cases[] = {
        {"", ""},
        {"   c:\\bbs\\door.sys  ", "c:\\bbs\\door.sys"},
        {"\"My, BBS\"", "My, BBS"},
        {"  \"  padded  \"  ", "  padded  "},
        {"My, BBS", nullptr},
        {"\"open quote, to the end", "open quote, to the end"},
        {"15", "15"},
        // Quotes inside an answer are part of it; only enclosing ones go.
        {"\"My\" BBS", "\"My\" BBS"},
        {"say \"hi\"", "say \"hi\""},
        {"The \"Night, Owl\" BBS", "The \"Night, Owl\" BBS"},
        {"\"The \"Night Owl\" BBS\"", "The \"Night Owl\" BBS"},
        {"  \"a\"b\"  ", "a\"b"},
        {"\"\"", ""},
        {"\"My\", BBS", nullptr},
        {"say \"hi\", twice", nullptr},
    };
    for (const Case& c : cases) {
        auto got = installer::ParseAnswer(c.typed);
        if (!c.want) {
            EXPECT_FALSE(got.has_value()) << c.typed;
        } else {
            ASSERT_TRUE(got.has_value()) << c.typed;
            EXPECT_EQ(*got, c.want) << c.typed;
        }
    }
}
