// What a profile and a custom theme may hold, written as the front end writes them: theme colours,
// picture addresses (our storage path, the owner's own folder, nothing that could leave a CSS url()),
// generated avatars and banner presets; and the migration's rewrite of rows stored before the rules.
#include <fstream>
#include <sstream>
#include <string>

#include "rest_fixture.h"

namespace vantry::rest::testing {
namespace {

using nlohmann::json;

// A fixed id, so every save in a test upserts one and the same theme row.
const std::string theme_id = "50000000-0000-4000-8000-000000000001";
// The prefix of a public object path on the local storage host. Picture cases build their paths on
// top of it.
const std::string storage = "http://127.0.0.1:54380/storage/v1/object/public/";

// saveCustomTheme's upsert of one row.
Call theme_save(const json& row) {
    // Upserts one theme on id, and return=representation with select=* makes success answer 201
    // with the saved row.
    return Call{"POST",
                "/custom_themes",
                form({{"on_conflict", "id"}, {"select", "*"}}),
                row.dump(),
                {{"prefer", "resolution=merge-duplicates,return=representation"}}};
}

// A theme that passes every rule. Each case changes a single column, so a refusal can be traced to
// that column.
json theme_row(const std::string& user) {
    return {{"id", theme_id},  {"user_id", user},     {"name", "Dusk"},         {"bg_color", "#1B1716"},
            {"bg_color2", ""}, {"accent", "#C09373"}, {"background_image", ""}, {"updated_at", "2026-03-05T10:00:00.000Z"}};
}

// One column, the value written to it, and whether the save must succeed.
struct Case {
    const char* column;
    json value;
    bool ok;
};

TEST_F(PgTest, CustomThemeColoursAndPhotoFollowTheRules) {
    // A file lying directly in A's own folder in the avatars bucket.
    const std::string own = storage + "avatars/" + user_a + "/bg-1f0c.jpg";
    // Colours must be # plus six hex digits in either letter case, with nothing before or after.
    // bg_color2 may also be empty. An image is either empty or a public avatars object directly in
    // A's folder, and the host may differ, as in case 17.
    const Case cases[] = {
        {"bg_color", "#1b1716", true},
        {"bg_color", "#ABCDEF", true},
        {"bg_color", "#abc", false},
        {"bg_color", "1B1716", false},
        {"bg_color", "#1B1716 ", false},
        {"bg_color", "red", false},
        {"bg_color", "#1B171G", false},
        {"bg_color", "#1B1716;background:url(x)", false},
        {"accent", "#C09373", true},
        {"accent", "", false},
        {"accent", "#C0937", false},
        {"bg_color2", "", true},
        {"bg_color2", "#6b6868", true},
        {"bg_color2", "#6b686", false},
        {"bg_color2", "transparent", false},
        {"background_image", "", true},
        {"background_image", own, true},
        {"background_image", "https://vantry.example:8443/storage/v1/object/public/avatars/" + user_a + "/bg-2.jpg", true},
        {"background_image", storage + "avatars/" + user_b + "/bg-1f0c.jpg", false},       // another user's folder
        {"background_image", storage + "chat-attachments/" + user_a + "/bg-1.jpg", false}, // another bucket
        {"background_image", storage + "avatars/" + user_a + "/x/bg-1.jpg", false},        // a deeper folder
        {"background_image", storage + "avatars/" + user_a + "/", false},
        {"background_image", storage + "avatars/" + user_a + "/..", false},
        {"background_image", storage + "avatars/" + user_a + "/a\"b.jpg", false},
        {"background_image", storage + "avatars/" + user_a + "/a).jpg", false},
        {"background_image", storage + "avatars/" + user_a + "/a'b.jpg", false},
        {"background_image", storage + "avatars/" + user_a + "/a.jpg?x=1", false},
        {"background_image", storage + "avatars/" + user_a + "/a.jpg\n", false},
        {"background_image", "http://127.0.0.1:54380/storage/v1/object/sign/avatars/" + user_a + "/a.jpg", false},
        {"background_image", "https://user@evil.example/storage/v1/object/public/avatars/" + user_a + "/a.jpg", false},
        {"background_image", "javascript:alert(1)//storage/v1/object/public/avatars/" + user_a + "/a.jpg", false},
        {"background_image", "data:image/jpeg;base64,/9j/4AAQ", false},
        {"background_image", "/storage/v1/object/public/avatars/" + user_a + "/a.jpg", false},
        {"background_image", "ftp://127.0.0.1/storage/v1/object/public/avatars/" + user_a + "/a.jpg", false},
    };
    for (const auto& c : cases) {
        json row = theme_row(user_a);
        // Only this column differs from the valid baseline, so the result reflects this one value.
        row[c.column] = c.value;
        auto reply = as_a(theme_save(row));
        std::string what = std::string(c.column) + " = " + c.value.dump();
        if (c.ok) {
            ASSERT_EQ(reply.status, 201) << what << ": " << reply.body;
            // An accepted value comes back exactly as written. For example, the lowercase #1b1716
            // is not upper-cased.
            EXPECT_EQ(reply.json()[0][c.column], c.value) << what;
        } else {
            EXPECT_EQ(reply.status, 400) << what << ": " << reply.body;
            // A reply without a code field compares as an empty string, so the check fails instead
            // of passing.
            EXPECT_EQ(reply.json().value("code", ""), "23514") << what;
        }
    }
    // A refused save changed nothing: the row holds the last accepted values.
    auto stored = sql("select bg_color, accent, bg_color2, background_image from custom_themes where id = '" + theme_id + "'");
    // Each save sends a fresh baseline with one change. The last accepted save was therefore case
    // 17, which sets its image and baseline colours, and every later case was refused.
    EXPECT_EQ(stored, json::array({json::array({"#1B1716", "#C09373", "", cases[17].value})}));
}

TEST_F(PgTest, ProfilePicturesAvatarChoiceAndBannerPresetFollowTheRules) {
    // Picture addresses follow the theme image rule and may also be null. avatar_choice and the
    // banner preset accept only names from a fixed lowercase set, or null. Empty, capitalised or
    // unknown names are refused.
    const Case cases[] = {
        {"avatar_url", "", true},
        {"avatar_url", nullptr, true},
        {"avatar_url", storage + "avatars/" + user_a + "/0d9c0d0e-6a55-4d34-9d3b-1d3e7b0a9c11.jpg", true},
        {"avatar_url", storage + "avatars/" + user_b + "/0d9c.jpg", false},
        {"avatar_url", "https://tracker.example/pixel.gif", false},
        {"avatar_url", "javascript:alert(document.cookie)", false},
        {"avatar_url", "data:image/svg+xml,<svg onload=alert(1)>", false},
        {"avatar_url", storage + "avatars/" + user_a + "/a\")url(x.jpg", false},
        {"profile_background_url", "", true},
        {"profile_background_url", storage + "avatars/" + user_a + "/pb-3a.jpg", true},
        {"profile_background_url", storage + "avatars/" + user_b + "/pb-3a.jpg", false},
        {"profile_background_url", storage + "avatars/" + user_a + "/pb(1).jpg", false},
        {"avatar_choice", nullptr, true},
        {"avatar_choice", "panther", true},
        {"avatar_choice", "snake", true},
        {"avatar_choice", "Panther", false},
        {"avatar_choice", "", false},
        {"avatar_choice", "dragon", false},
        {"profile_background_preset", nullptr, true},
        {"profile_background_preset", "leopard", true},
        {"profile_background_preset", "flint", true},
        {"profile_background_preset", "custom", false},
        {"profile_background_preset", "", false},
    };
    for (const auto& c : cases) {
        // Each case PATCHes one column of A's row. Success is 200 with the row, because of
        // return=representation.
        Call save{"PATCH",
                  "/profiles",
                  form({{"id", "eq." + user_a}, {"select", "*"}}),
                  json{{c.column, c.value}}.dump(),
                  {{"prefer", "return=representation"}}};
        auto reply = as_a(save);
        std::string what = std::string(c.column) + " = " + c.value.dump();
        if (c.ok) {
            ASSERT_EQ(reply.status, 200) << what << ": " << reply.body;
            EXPECT_EQ(reply.json()[0][c.column], c.value) << what;
        } else {
            EXPECT_EQ(reply.status, 400) << what << ": " << reply.body;
            EXPECT_EQ(reply.json().value("code", ""), "23514") << what;
        }
    }
}

// The texts others see: at the limit they are kept as written, one character over is refused.
TEST_F(PgTest, ProfileTextsOthersSeeHaveALengthLimit) {
    // 100 copies take 200 bytes but are still 100 characters, and they are accepted at the name
    // limit.
    const std::string e_acute = "\xC3\xA9"; // one character, two bytes: limits count characters
    // Joins n copies of unit, to build texts whose length is counted in characters rather than
    // bytes.
    auto repeat = [](const std::string& unit, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += unit;
        return out;
    };
    // The limits shown are 100 characters for name and gender_identity, 200 for tagline and 20 for
    // age. Pronouns allow at most 10 entries of at most 40 characters each, and an empty list is
    // allowed.
    const Case cases[] = {
        {"name", repeat(e_acute, 100), true},
        {"name", std::string(101, 'n'), false},
        {"name", std::string(5000, 'n'), false},
        {"tagline", std::string(200, 't'), true},
        {"tagline", std::string(201, 't'), false},
        {"age", "36", true},
        {"age", std::string(21, '9'), false},
        {"gender_identity", std::string(100, 'g'), true},
        {"gender_identity", std::string(101, 'g'), false},
        {"pronouns", json::array({"She/Her", std::string(40, 'p')}), true},
        {"pronouns", json::array({std::string(41, 'p')}), false},
        {"pronouns", json(std::vector<std::string>(10, "x")), true},
        {"pronouns", json(std::vector<std::string>(11, "x")), false},
        {"pronouns", json::array(), true},
    };
    for (const auto& c : cases) {
        Call save{"PATCH",
                  "/profiles",
                  form({{"id", "eq." + user_a}, {"select", "*"}}),
                  json{{c.column, c.value}}.dump(),
                  {{"prefer", "return=representation"}}};
        auto reply = as_a(save);
        // The label shows bytes for a string and entries for an array. The é name therefore reads
        // as "name of 200".
        std::string what = std::string(c.column) + " of " +
                           std::to_string(c.value.is_string() ? c.value.get<std::string>().size() : c.value.size());
        if (c.ok) {
            ASSERT_EQ(reply.status, 200) << what << ": " << reply.body;
            EXPECT_EQ(reply.json()[0][c.column], c.value) << what;
        } else {
            EXPECT_EQ(reply.status, 400) << what << ": " << reply.body;
            EXPECT_EQ(reply.json().value("code", ""), "23514") << what;
        }
    }
}

// Reads a migration file from the SQL directory. If the file cannot be opened, the result is an
// empty string, which each test asserts against before running it.
std::string read_migration(const std::string& name = "0500_profile_pictures_and_themes.sql") {
    std::ifstream in(std::string(VANTRY_SQL_DIR) + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Rows stored before the rules existed: the migration keeps every row and rewrites only what breaks.
TEST_F(PgTest, TheMigrationRewritesStoredValuesThatWouldBreakTheRules) {
    const std::string migration = read_migration();
    ASSERT_FALSE(migration.empty());
    // The eight picture and colour rules are dropped first, so rows that break them can be stored
    // as they were before the migration.
    sql("alter table custom_themes drop constraint custom_themes_bg_color_rule, drop constraint custom_themes_bg_color2_rule,"
        " drop constraint custom_themes_accent_rule, drop constraint custom_themes_background_image_rule;"
        "alter table profiles drop constraint profiles_avatar_url_rule, drop constraint profiles_profile_background_url_rule,"
        " drop constraint profiles_avatar_choice_rule, drop constraint profiles_profile_background_preset_rule");
    sql("delete from custom_themes");
    const std::string good_a = storage + "avatars/" + user_a + "/bg-good.jpg";
    const std::string good_b = storage + "avatars/" + user_b + "/good.jpg";
    // Row a breaks every theme rule, row b is valid, and row c is B's theme pointing into A's
    // folder.
    sql("insert into custom_themes (id, user_id, name, bg_color, bg_color2, accent, background_image) values"
        " ('50000000-0000-4000-8000-00000000000a', '" +
        user_a +
        "', 'Bad', 'red', '#12', 'blue', 'javascript:alert(1)'),"
        " ('50000000-0000-4000-8000-00000000000b', '" +
        user_a + "', 'Good', '#112233', '#445566', '#778899', '" + good_a +
        "'),"
        " ('50000000-0000-4000-8000-00000000000c', '" +
        user_b + "', 'Theirs', '#112233', '', '#778899', '" + good_a + "')");
    // A's profile gets a data: avatar, an unknown avatar name, an empty preset and a custom_theme
    // with a short colour and an outside image. Its banner is valid.
    sql("update profiles set avatar_url = 'data:image/png;base64,AAAA', profile_background_url = '" + good_a +
        "',"
        " avatar_choice = 'dragon', profile_background_preset = '',"
        " custom_theme = '{\"bgColor\":\"#abc\",\"accent\":\"#C09373\",\"backgroundImage\":\"https://evil.example/x.jpg\"}'"
        " where id = '" +
        user_a + "'");
    sql("update profiles set avatar_url = '" + good_b + "', profile_background_url = '" + good_a +
        "',"
        " avatar_choice = 'paw', profile_background_preset = 'croc', custom_theme = '\"not an object\"'"
        " where id = '" +
        user_b + "'");

    // The migration runs over this data and must rewrite values without deleting rows.
    sql(migration);

    // Broken theme colours fall back to #1B1716, empty and #C09373. Images that break the rule
    // become empty, including B's image that points into A's folder.
    EXPECT_EQ(sql("select id::text, name, bg_color, bg_color2, accent, background_image from custom_themes order by id"),
              json::parse(R"([["50000000-0000-4000-8000-00000000000a","Bad","#1B1716","","#C09373",""],)"
                          R"(["50000000-0000-4000-8000-00000000000b","Good","#112233","#445566","#778899",")" +
                          good_a +
                          R"("],)"
                          R"(["50000000-0000-4000-8000-00000000000c","Theirs","#112233","","#778899",""]])"));
    // Broken values in A's profile become null. Inside custom_theme, only the keys that pass are
    // kept, here just accent.
    EXPECT_EQ(sql("select avatar_url, profile_background_url, avatar_choice, profile_background_preset, custom_theme::text"
                  " from profiles where id = '" +
                  user_a + "'"),
              json::parse(R"([[null,")" + good_a + R"(",null,null,"{\"accent\": \"#C09373\"}"]])"));
    // B's banner lay in A's folder; the rest of B's row was sound and stays.
    EXPECT_EQ(sql("select avatar_url, profile_background_url, avatar_choice, profile_background_preset, custom_theme::text"
                  " from profiles where id = '" +
                  user_b + "'"),
              json::parse(R"([[")" + good_b + R"(",null,"paw","croc","\"not an object\""]])"));
    // And the rules are back.
    EXPECT_EQ(sql("select count(*) from pg_constraint where conname like 'custom_themes_%_rule' or conname like 'profiles_%_rule'"
                  " and conname <> 'profiles_username_rule'")[0][0],
              "8");
}

// Texts stored over the limits before they existed are cut to them, and the rest of each row stays.
TEST_F(PgTest, TheMigrationCutsStoredProfileTextsToTheirLimits) {
    const std::string migration = read_migration("0542_profile_text_limits.sql");
    ASSERT_FALSE(migration.empty());
    // The five length rules are dropped, so over-long texts can be stored first.
    sql("alter table profiles drop constraint profiles_name_length, drop constraint profiles_tagline_length,"
        " drop constraint profiles_age_length, drop constraint profiles_gender_identity_length,"
        " drop constraint profiles_pronouns_length");
    // Prepending a text to a 12-entry array gives 13 entries, the first 50 characters long. The
    // migration must cut this to 10 entries and shorten the first one to 40.
    sql("update profiles set name = repeat('n', 5000), tagline = repeat('t', 300), age = repeat('9', 30),"
        " gender_identity = repeat('g', 150), pronouns = repeat('q', 50) || array_fill('p'::text, array[12]),"
        " username = 'ada_long' where id = '" +
        user_a + "'");
    // B's texts already fit the limits and must come back unchanged.
    sql("update profiles set name = 'Ben', tagline = 'short', age = '40', gender_identity = null, pronouns = '{He/Him}',"
        " username = null where id = '" +
        user_b + "'");

    sql(migration);

    // Each text is cut exactly to its limit, and the username, which has no length rule here, is
    // left as it was.
    EXPECT_EQ(sql("select char_length(name), char_length(tagline), char_length(age), char_length(gender_identity),"
                  " cardinality(pronouns), char_length(pronouns[1]), username from profiles where id = '" +
                  user_a + "'"),
              json::parse(R"([["100","200","20","100","10","40","ada_long"]])"));
    EXPECT_EQ(sql("select name, tagline, age, gender_identity, pronouns::text from profiles where id = '" + user_b + "'"),
              json::parse(R"([["Ben","short","40",null,"{He/Him}"]])"));
    // All five length rules exist again after the migration.
    EXPECT_EQ(sql("select count(*) from pg_constraint where conname like 'profiles_%_length'")[0][0], "5");
    // Clears the texts in every profile once the checks are done.
    sql("update profiles set name = null, tagline = null, age = null, gender_identity = null, pronouns = '{}', username = null");
}

} // namespace
} // namespace vantry::rest::testing
