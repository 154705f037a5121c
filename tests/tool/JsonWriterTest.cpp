#include "tool/JsonWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace parvel {
namespace {

TEST(JsonWriter, EscapesControlCharactersAndRepairsUTF8) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nfeed\ttab\x01", "\"line\\nfeed\\ttab\\u0001\""},
        {"Caf\xC3\xA9 \xE2\x99\xAA", "\"Caf\xC3\xA9 \xE2\x99\xAA\""},
        {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
        {"cut\xE2\x99", "\"cut\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong\xC0\xAF", "\"overlong\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"surrogate\xED\xA0\x80", "\"surrogate\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(JsonWriter::quoted(c.in), c.out);
    }
}

TEST(JsonWriter, NumbersReadBackExactly) {
    EXPECT_EQ(JsonWriter::number(120.0), "120");
    EXPECT_EQ(JsonWriter::number(1.005), "1.005");
    EXPECT_EQ(JsonWriter::number(0.1), "0.1");
    EXPECT_EQ(JsonWriter::number(100000.0), "100000");
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> any(0.0, 1000.0);
    for (int i = 0; i < 2000; ++i) {
        const double value = any(rng);
        const std::string text = JsonWriter::number(value);
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(JsonWriter, NestsObjectsAndArrays) {
    JsonWriter json;
    json.beginObject()
        .key("a")
        .value(1)
        .key("b")
        .beginArray()
        .value(true)
        .null()
        .beginArray()
        .value(0.5)
        .endArray()
        .endArray()
        .key("c")
        .value(std::optional<std::string>{})
        .endObject();
    EXPECT_EQ(json.text(), R"({"a":1,"b":[true,null,[0.5]],"c":null})");
}

} // namespace
} // namespace parvel
