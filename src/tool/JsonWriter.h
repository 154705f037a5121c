#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace parvel {

// A small streaming JSON writer. Strings are written as valid UTF-8 (malformed sequences become
// U+FFFD); numbers as the shortest text that reads back to the same double.
class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool flag);
    JsonWriter& value(std::int64_t number);
    JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    JsonWriter& value(double number);
    JsonWriter& null();
    template <typename T> JsonWriter& value(const std::optional<T>& maybe) {
        return maybe ? value(*maybe) : null();
    }

    const std::string& text() const { return text_; }

    static std::string quoted(std::string_view text);
    static std::string number(double value);

private:
    void separate();
    std::string text_;
    bool needsComma_ = false;
};

} // namespace parvel
