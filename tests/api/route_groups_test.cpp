// The invite mail's guards that need no database: one plain address only, and a fixed template in
// which the group's name cannot become markup or a header.
#include <gtest/gtest.h>

#include "api/route_groups.h"

namespace vantry::api {
namespace {

// Each case goes through is_single_address, and the address is streamed so a failing row names
// itself. The rejected rows cover lists joined by comma, semicolon or space, the display-name
// form, a second @, embedded CR/LF or a trailing newline, an underscore in the domain, empty
// domain labels, a domain without a dot, and a quoted local part.
TEST(GroupInviteMail, OnlyOnePlainAddressIsAccepted) {
    struct Case {
        std::string address;
        bool ok;
    } cases[] = {
        {"friend@example.com", true},
        {"first.last+tag@mail.example.co.uk", true},
        {"a@b.c", true},
        {"", false},
        {"friend", false},
        {"@example.com", false},
        {"friend@", false},
        {"friend@localhost", false},
        {"a@example.com,b@example.com", false},
        {"a@example.com;b@example.com", false},
        {"a@example.com b@example.com", false},
        {"A <a@example.com>", false},
        {"a@b@example.com", false},
        {"a@example.com\r\nBcc: b@example.com", false},
        {"a@example.com\n", false},
        {"a@exa_mple.com", false},
        {"a@.example.com", false},
        {"a@example..com", false},
        {"\"quoted\"@example.com", false},
        {std::string(243, 'a').append("@example.com"), false}, // 255 characters
        {std::string(242, 'a').append("@example.com"), true},  // 254
    };
    // The last two rows pin the length limit: 242 'a's plus the 12 characters of "@example.com"
    // make 254 characters and pass, while one more 'a' makes 255 and fails.
    for (const auto& c : cases) EXPECT_EQ(is_single_address(c.address), c.ok) << c.address;
}

// The group name carries an ampersand, a tag and a CR LF followed by a header line. The inviter's
// name carries double quotes, so both names are checked for escaping.
TEST(GroupInviteMail, TheGroupNameIsEscapedAndKeptOnOneLine) {
    auto mail = group_invite_mail("c@example.com", "Tom & <b>Jerry</b>\r\nBcc: x@example.com", "Ada \"A\"",
                                  "https://vantry.example/?join=20000000-0000-4000-8000-0000000000a1");
    EXPECT_EQ(mail.to, "c@example.com");
    // The subject may hold no CR or LF at all, so a line break in the group name cannot start a
    // new header line.
    EXPECT_EQ(mail.subject.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(mail.html.find("Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;"), std::string::npos) << mail.html;
    // Besides the escaped form being present, no raw "<b>" may appear anywhere in the HTML body.
    EXPECT_EQ(mail.html.find("<b>"), std::string::npos);
    EXPECT_NE(mail.html.find("Ada &quot;A&quot;"), std::string::npos);
    // The join link is kept verbatim, both in the text body and in the link field.
    EXPECT_NE(mail.text.find("https://vantry.example/?join=20000000-0000-4000-8000-0000000000a1"), std::string::npos);
    EXPECT_EQ(mail.link, "https://vantry.example/?join=20000000-0000-4000-8000-0000000000a1");
}

} // namespace
} // namespace vantry::api
