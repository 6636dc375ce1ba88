// Error codes: the eleven messages byte for byte, the out-of-range message, set and get.
#include "vx_errno.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Read before any test runs: the code a process starts with.
const t_errno g_code_at_start = vx_errno_get();

// Checks the copy taken during static initialisation, because another test in the same process may
// already have changed the current code.
TEST(VxErrno, StartsAsSuccess) {
    EXPECT_EQ(g_code_at_start, VX_ESUCCESS);
}

TEST(VxErrno, MessagesByteForByte) {
    const std::vector<std::pair<t_errno, std::string>> rows = {
        {VX_ESUCCESS, "Success"},
        {VX_ENOMEM, "Cannot allocate memory"},
        {VX_EINVAL, "Invalid argument"},
        {VX_EBADID, "Bad identifier"},
        {VX_EUNEXPECTED_PIPE, "vandrilox: syntax error near unexpected token `|'"},
        {VX_EMALFORMED_REDIRECTION,
         "vandrilox: malformed redirection (perhaps a \t missing filename)"},
        {VX_STATFAIL, "vandrilox: stat: internal failure"},
        {VX_ISDIR, "Is a directory"},
        {VX_EHEREDOC_FAILED, "Failed to acquire here-document"},
        {VX_EUNCLOSED_DBLE_QUOTE, "unexpected EOF while looking for matching `\"'"},
        {VX_EUNCLOSED_SMPL_QUOTE, "unexpected EOF while looking for matching `''"},
    };
    // Ties the table above to the enum: a code added without a row here stops the test before any
    // message is compared.
    ASSERT_EQ(rows.size(), size_t{VX_EMAXERRNO});
    for (const auto &[code, message] : rows)
        EXPECT_EQ(std::string(vx_strerror(code)), message) << "code " << code;
}

TEST(VxErrno, TheQuotedMessagesEndAsWritten) {
    // "a", space, TAB, space, "missing": one TAB byte with a single space on each side.
    const std::string redirection = vx_strerror(VX_EMALFORMED_REDIRECTION);
    const size_t tab = redirection.find('\t');
    ASSERT_NE(tab, std::string::npos);
    // Starting two bytes before the tab, five bytes must read "a", space, tab, space, "m", which
    // fixes the spacing on both sides.
    EXPECT_EQ(redirection.substr(tab - 2, 5), std::string("a \t m"));
    EXPECT_EQ(redirection.find('\t', tab + 1), std::string::npos);
    // Backtick, double quote, apostrophe; and backtick, two apostrophes.
    const std::string dquote = vx_strerror(VX_EUNCLOSED_DBLE_QUOTE);
    EXPECT_EQ(dquote.substr(dquote.size() - 3), std::string("`\"'"));
    const std::string squote = vx_strerror(VX_EUNCLOSED_SMPL_QUOTE);
    EXPECT_EQ(squote.substr(squote.size() - 3), std::string("`''"));
    // Callers add their own line end, so no message may finish with a newline.
    for (int code = VX_ESUCCESS; code < VX_EMAXERRNO; ++code) {
        const std::string message = vx_strerror(static_cast<t_errno>(code));
        ASSERT_FALSE(message.empty());
        EXPECT_NE(message.back(), '\n') << "code " << code;
    }
}

TEST(VxErrno, CodesOutsideTheTableHaveOneMessage) {
    // Takes values on both sides of the table; 11 is the first one past its eleven entries.
    for (int code : {-2, -1, 11, 12, 15, -16})
        EXPECT_STREQ(vx_strerror(static_cast<t_errno>(code)), "Invalid error code") << code;
}

TEST(VxErrno, SetReturnsThePreviousCodeAndGetOnlyReads) {
    // Keeps the code found on entry so the last line can put it back for the tests that follow.
    const t_errno saved = vx_errno(VX_ENOMEM);
    // VX_EGET asks for a read: the current code is returned and stays in place, whereas any other
    // argument here replaces it.
    EXPECT_EQ(vx_errno(VX_EGET), VX_ENOMEM);
    EXPECT_EQ(vx_errno_get(), VX_ENOMEM) << "reading through VX_EGET stores nothing";
    EXPECT_EQ(vx_errno(VX_EERRNO), VX_ENOMEM);
    EXPECT_EQ(vx_errno_get(), VX_EERRNO);
    EXPECT_EQ(vx_errno_get(), VX_EERRNO) << "reading does not reset";
    // Each call returns what the call before it stored, so the chain shows that every set took
    // effect.
    EXPECT_EQ(vx_errno(VX_EUNCLOSED_SMPL_QUOTE), VX_EERRNO);
    EXPECT_EQ(vx_errno(VX_ESUCCESS), VX_EUNCLOSED_SMPL_QUOTE);
    EXPECT_EQ(vx_errno_get(), VX_ESUCCESS);
    vx_errno(saved);
}

} // namespace
