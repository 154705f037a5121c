#include "platform/ParvelBundleInformation.h"

#include <gtest/gtest.h>

namespace parvel {
namespace {

TEST(ParvelBundleInformation, JSONMembersKeepTheirKindAndOtherKindsAreLeftOut) {
    const auto information = ParvelBundleInformation::fromJSON(R"({
        "CFBundleIdentifier": "org.example.app",
        "ParvelDiagnosticsEnabled": true,
        "CFBundleVersion": 12,
        "List": [1], "Object": {}, "Nothing": null
    })");
    ASSERT_TRUE(information.hasValue()) << information.error();
    EXPECT_EQ(information->bundleIdentifier(), "org.example.app");
    EXPECT_EQ(information->boolean("ParvelDiagnosticsEnabled"), true);
    EXPECT_EQ(information->string("ParvelDiagnosticsEnabled"), std::nullopt);
    ASSERT_NE(information->value("CFBundleVersion"), nullptr);
    EXPECT_EQ(std::get<double>(*information->value("CFBundleVersion")), 12.0);
    EXPECT_EQ(information->string("CFBundleVersion"), std::nullopt);
    EXPECT_EQ(information->values().size(), 3u);
    EXPECT_EQ(information->value("CFBundleName"), nullptr);
}

TEST(ParvelBundleInformation, MalformedOrMissingInformationIsAnError) {
    const std::pair<const char*, QByteArray> cases[] = {
        {"not JSON", "{\"CFBundleIdentifier\": "},
        {"not an object", "[\"CFBundleIdentifier\"]"},
        {"empty", ""},
    };
    for (const auto& [name, json] : cases) {
        SCOPED_TRACE(name);
        const auto information = ParvelBundleInformation::fromJSON(json);
        ASSERT_FALSE(information.hasValue());
        EXPECT_NE(information.error().find("bundle information"), std::string::npos) << information.error();
    }
    const auto missing = ParvelBundleInformation::fromFile(QStringLiteral("/nonexistent/ParvelInfo.json"));
    ASSERT_FALSE(missing.hasValue());
    EXPECT_NE(missing.error().find("/nonexistent/ParvelInfo.json"), std::string::npos) << missing.error();
}

TEST(ParvelBundleInformation, MainIsTheInformationTheBuildWroteIntoTheLibrary) {
    const auto generated = ParvelBundleInformation::fromFile(QStringLiteral(PARVEL_TEST_INFO_FILE));
    ASSERT_TRUE(generated.hasValue()) << generated.error();
    const ParvelBundleInformation& main = ParvelBundleInformation::main();
    EXPECT_EQ(main.values(), generated->values());
    EXPECT_EQ(main.bundleIdentifier(), PARVEL_TEST_BUNDLE_IDENTIFIER);
    for (const char* key :
         {"CFBundleDisplayName", "CFBundleName", "CFBundleShortVersionString", "CFBundleVersion"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(main.string(key).has_value());
    }
}

TEST(ParvelBundleInformation, DisplayNameFallsBackToTheNameThenToParvel) {
    using Empty = ParvelBundleInformation::EmptyName;
    struct Case {
        const char* name;
        std::map<std::string, ParvelBundleValue, std::less<>> values;
        std::string kept;
        std::string skipped;
    };
    const Case cases[] = {
        {"both",
         {{"CFBundleDisplayName", std::string("Shown")}, {"CFBundleName", std::string("Hidden")}},
         "Shown",
         "Shown"},
        {"name only", {{"CFBundleName", std::string("Plain")}}, "Plain", "Plain"},
        {"neither", {}, "Parvel", "Parvel"},
        {"not texts", {{"CFBundleDisplayName", true}, {"CFBundleName", 3.0}}, "Parvel", "Parvel"},
        {"empty display name",
         {{"CFBundleDisplayName", std::string()}, {"CFBundleName", std::string("Plain")}},
         "",
         "Plain"},
        {"both empty",
         {{"CFBundleDisplayName", std::string()}, {"CFBundleName", std::string()}},
         "",
         "Parvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParvelBundleInformation information(c.values);
        EXPECT_EQ(information.displayName(), c.kept);
        EXPECT_EQ(information.displayName(Empty::kept), c.kept);
        EXPECT_EQ(information.displayName(Empty::skipped), c.skipped);
    }
}

TEST(ParvelBundleInformation, TestingOverrideReplacesMainUntilCleared) {
    const auto builtIn = ParvelBundleInformation::main().values();
    ParvelBundleInformation beta;
    beta.setValue("CFBundleIdentifier", std::string("org.halvern.parvel.beta"));
    ParvelBundleInformation::setMainForTesting(beta);
    EXPECT_EQ(ParvelBundleInformation::main().bundleIdentifier(), "org.halvern.parvel.beta");
    EXPECT_EQ(ParvelBundleInformation::main().values().size(), 1u);
    ParvelBundleInformation::setMainForTesting(std::nullopt);
    EXPECT_EQ(ParvelBundleInformation::main().values(), builtIn);
}

} // namespace
} // namespace parvel
