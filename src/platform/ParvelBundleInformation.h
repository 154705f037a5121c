#pragma once

#include "base/Expected.h"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace parvel {

// One value of the bundle information: a text, a boolean or a number.
using ParvelBundleValue = std::variant<std::string, bool, double>;

// The application's information list ("CFBundleIdentifier", "CFBundleDisplayName", "CFBundleName",
// "CFBundleShortVersionString", "CFBundleVersion", "ParvelDiagnosticsEnabled"; any key may be absent).
class ParvelBundleInformation {
public:
    ParvelBundleInformation() = default;
    explicit ParvelBundleInformation(std::map<std::string, ParvelBundleValue, std::less<>> values);

    // The information the build wrote into the application. Main thread only.
    static const ParvelBundleInformation& main();
    // Replaces what main() answers until called again; std::nullopt brings back the built-in information.
    static void setMainForTesting(std::optional<ParvelBundleInformation> information);

    // A JSON object of string, boolean and number members; members of other types are left out.
    static Expected<ParvelBundleInformation, std::string> fromJSON(const QByteArray& json);
    static Expected<ParvelBundleInformation, std::string> fromFile(const QString& path);

    const ParvelBundleValue* value(std::string_view key) const;
    // The value when it is a text.
    std::optional<std::string> string(std::string_view key) const;
    // The value when it is a boolean.
    std::optional<bool> boolean(std::string_view key) const;
    // "CFBundleIdentifier" when it is a text.
    std::optional<std::string> bundleIdentifier() const;
    // Whether an empty text is a name: reports keep it, a name shown to others skips it.
    enum class EmptyName { kept, skipped };
    // The application's name for people: "CFBundleDisplayName" when it is a text, else "CFBundleName"
    // when it is a text, else "Parvel".
    [[nodiscard]] std::string displayName(EmptyName empty = EmptyName::kept) const;

    void setValue(std::string key, ParvelBundleValue value);
    void removeValue(std::string_view key);

    const std::map<std::string, ParvelBundleValue, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, ParvelBundleValue, std::less<>> values_;
};

} // namespace parvel
