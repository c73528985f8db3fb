// Fixed-width text helpers: lengths, trimming, justification, appending,
// insertion at "@" and integer formatting, including truncation at the width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/Strlib.h"

namespace {

using namespace ft;

// Takes an explicit count, so embedded nulls count in comparisons and arrays without a terminator
// can be read; s must have n readable characters.
std::string field(const char* s, int n) { return std::string(s, static_cast<size_t>(n)); }

TEST(Strlib, LengthIgnoresTrailingBlankLikeCharacters) {
    struct Case { std::string f; int len; };
    // In the tab case only the trailing \x01 and \x1f are dropped: the tab sits before B, so it
    // counts and the length is 3.
    const Case cases[] = {
        {std::string("AB") + std::string(14, ' '), 2},
        {std::string(16, '\0'), 0},
        {std::string(16, ' '), 0},
        {std::string("A\tB\x01\x1f"), 3},
        {std::string("ABCD"), 4},
        {std::string("\xe9 "), 1},  // characters above 127 are not blank-like
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves l unwritten fails even where
        // the length is 0.
        int16_t l = -1;
        STRLNGTH(c.f.data(), int(c.f.size()), l);
        EXPECT_EQ(l, c.len) << c.f;
        EXPECT_EQ(FSTRLNGTH(c.f.data(), int(c.f.size())), c.len);
    }
}

TEST(Strlib, TrimPadAndMoveLeft) {
    char a[5] = "AB  ";
    CTRIM(a, 4);
    EXPECT_STREQ(a, "AB");
    char b[5] = {'A', 'B', 'C', 'D', 'z'};
    CTRIM(b, 4);
    EXPECT_EQ(b[4], 'z');  // nothing written beyond a full field
    // The X after the null must be cleared too; without a null, as in d below, the field stays as
    // it is.
    char c[4] = {'P', '1', '\0', 'X'};
    PADNULL(c, 4);
    EXPECT_EQ(field(c, 4), std::string("P1\0\0", 4));
    char d[4] = {'P', '1', 'Q', 'X'};
    PADNULL(d, 4);
    EXPECT_EQ(field(d, 4), "P1QX");
    char e[4] = {' ', ' ', 'A', 'B'};
    MOVLFT(e, 4);
    EXPECT_EQ(field(e, 4), "AB  ");
    // An all-blank field has no first character to move to the front.
    char f[4] = {' ', ' ', ' ', ' '};
    MOVLFT(f, 4);
    EXPECT_EQ(field(f, 4), "    ");
}

TEST(Strlib, ItoaLeftJustifiedAndCut) {
    struct Case { int16_t v; const char* text; };
    const Case cases[] = {{0, "0      "}, {-305, "-305   "}, {10000, "10000  "},
                          {32767, "32767  "}, {-32767, "-32767 "}};
    for (const Case& c : cases) {
        // Exactly the field width, with no room for a terminator: the result is blank-padded, not
        // null-terminated.
        char s[7];
        ITOA(s, 7, c.v);
        EXPECT_EQ(field(s, 7), c.text);
    }
    char s[3] = {'x', 'x', 'x'};
    // Width 2 keeps the leading digits, and the last x shows that nothing is written past the
    // width.
    ITOA(s, 2, 12345);
    EXPECT_EQ(field(s, 3), "12x");
}

TEST(Strlib, AppendingKeepsOrDropsBlanks) {
    char s1[40] = "Error:";
    char s2[4] = {' ', 'x', ' ', ' '};
    // The leading blank of s2 is kept and its trailing ones dropped; STR2CAT below drops both.
    STR3CAT(s1, 40, s2, 4);
    EXPECT_STREQ(s1, "Error: x");
    char t1[40] = "Gate";
    char t2[6] = {' ', ' ', 'G', '1', ' ', ' '};
    STR2CAT(t1, 40, t2, 6);
    EXPECT_STREQ(t1, "GateG1");
    // A result longer than the room is cut and stays terminated.
    char u1[8] = "abcde";
    char u2[4] = {'1', '2', '3', '4'};
    // The size includes the terminator: 5 characters plus 2 of the 4 fill 7 of the 8 bytes.
    STR3CAT(u1, 8, u2, 4);
    EXPECT_STREQ(u1, "abcde12");
    char v1[6] = "abc";
    char v2[4] = {'1', '2', '3', '4'};
    STR2CAT(v1, 6, v2, 4);
    EXPECT_STREQ(v1, "abc12");
}

TEST(Strlib, InsertFillsPlaceholdersInOrder) {
    char s[40] = "cut set @ of";
    char t[4] = {'1', '2', ' ', ' '};
    STRINS(s, 40, t, 4);
    EXPECT_STREQ(s, "cut set 12 of");
    // No "@" is left, so the text stays unchanged.
    STRINS(s, 40, t, 4);
    EXPECT_STREQ(s, "cut set 12 of");
    char o[40] = "order @: @";
    STRIINS(o, 40, 3);
    STRIINS(o, 40, 17);
    EXPECT_STREQ(o, "order 3: 17");
    char m[40] = "order @";
    STRIINS(m, 40, -5);
    EXPECT_STREQ(m, "order -5");
    char e[40] = "a@b";
    char empty[3] = {' ', ' ', ' '};
    // A blank insert still uses up its placeholder.
    STRINS(e, 40, empty, 3);
    EXPECT_STREQ(e, "ab");
    // Never past the field: the tail is cut.
    char small[8] = "ab@cd";
    char longer[6] = {'1', '2', '3', '4', '5', '6'};
    // The full result "ab123456cd" needs 11 bytes; 7 characters and the terminator fit, so the
    // insert itself is cut and "cd" is lost.
    STRINS(small, 8, longer, 6);
    EXPECT_EQ(std::string(small), "ab12345");
}

}  // namespace
